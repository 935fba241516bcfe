#pragma once
// The request form's fields as one value: ANSI text exactly as the form holds it, the same fields
// a saved record keeps. The form's page reads and writes them in one step; saving and loading
// records, submitting and the curl commands go through it instead of the form's controls.
#include "core/records/Records.h"

namespace quillmox::gui {

using TRequestFormValues = records::RequestRecord;

// What a page that is not the form needs of it.
class IRequestFormAccess {
 public:
  virtual TRequestFormValues ReadForm() const = 0;
  // Every field at once; the Content-Type hint follows.
  virtual void WriteForm(const TRequestFormValues& values) = 0;
  // A blank repeat count becomes "1" in the form, as saving a record shows and saves it.
  virtual void FillBlankRepeatCount() = 0;

 protected:
  ~IRequestFormAccess() = default;
};

}  // namespace quillmox::gui
