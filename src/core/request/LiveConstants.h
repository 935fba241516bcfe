#pragma once
// The constants of a run whose values come from answers: the session's values (SessionValues.h)
// and the names that the run's own extraction rules set. They win over the table of Config.ini and
// go into the run's texts again before every send, so that a value taken from one answer reaches
// the very next send, within a repeat count or a #xh loop too. The other constants go in once, at
// the start of the run, as they always did.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/Constants.h"
#include "core/request/ExtraHeaders.h"

namespace quillmox::request {

class TSessionValues;

// What a run is given of the session's values (TRequestContext::SessionValues).
struct TSessionValuesUse {
  std::shared_ptr<const TSessionValues> Store;  // none: the run takes no values from answers
  std::vector<std::string> Names;               // the constants its own rules set ("#token#")
};

class TLiveConstants {
 public:
  TLiveConstants() = default;
  // The live names: those the store holds values of now, then the run's own ones.
  explicit TLiveConstants(const TSessionValuesUse& use);

  bool Active() const { return !names_.empty(); }

  // Takes the live constants out of the table, whose other constants then go in once; their table
  // values stay for the sends before the session has values of them.
  void TakeFrom(std::vector<records::Constant>& table);

  // Keeps the texts as the table left them, then puts the values of now into them (the first send's
  // texts, and what a curl command shows). Throws EExpansionTooLarge past maxBytes.
  void Start(std::string& url, std::string& params, std::vector<TExtraHeader>& headers, std::size_t maxBytes);

  // The texts kept at the start.
  const std::string& Url() const { return url_; }
  const std::string& Params() const { return params_; }
  // The header values kept at the start with these values put in.
  std::vector<TExtraHeader> Headers(const std::vector<records::Constant>& values, std::size_t maxBytes) const;

  // The values of now in the order of the names: the session's, else the table's. A name with
  // neither is left out, so its text stays as typed, as that of a constant nobody defined.
  std::vector<records::Constant> Values() const;

 private:
  struct TLiveName {
    std::string Name;
    std::optional<std::string> TableValue;
  };
  std::shared_ptr<const TSessionValues> store_;
  std::vector<TLiveName> names_;
  std::string url_;
  std::string params_;
  std::vector<TExtraHeader> headers_;
};

// The values put into the text one after another, as the table's constants are (ReplaceAllNoCase).
// `what` names the text in the message of EExpansionTooLarge.
void PutLiveValues(std::string& text, const std::vector<records::Constant>& values, std::size_t maxBytes,
                   std::string_view what);

}  // namespace quillmox::request
