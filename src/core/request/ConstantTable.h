#pragma once
// The user constants of one run as a table of folded names, and their substitution into a text in
// one scan of it instead of one pass per constant.
//
// The rule is that of replacing the constants one after another, in table order, each with
// ReplaceAllNoCase in the text the ones before it made. A scan finds where each name occurs in the
// text as it is; the constants then take their occurrences in table order, each left to right
// without overlap and without touching what an earlier one took. That is the same as long as no
// replacement makes or moves an occurrence of a later name, so each constant that replaced
// something is checked for the first later constant it could do that to: by its value alone (a
// later name inside it, or half a character at its end where its name had none, or the other way
// round, which leaves the text behind it read in other characters), and by the few bytes around
// each of its replacements. The text is then made up to that later constant and scanned again for
// it and the ones after it; a table without such values takes one scan.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/Constants.h"
#include "core/request/FoldedNames.h"

namespace quillmox::request {

class TConstantTable {
 public:
  // The table keeps a reference: `constants` must outlive it.
  explicit TConstantTable(const std::vector<records::Constant>& constants);
  TConstantTable(const TConstantTable&) = delete;
  TConstantTable& operator=(const TConstantTable&) = delete;
  ~TConstantTable();

  // What replacing the constants before `end` in turn makes of `text`: each constant's folded name
  // looked for in the folded text, and where it is there, ReplaceAllNoCase(text, name, value,
  // maxBytes). Returns the index of the first constant whose replacement would make the text longer
  // than maxBytes, and then leaves the text as it was; nothing when every constant went in.
  std::optional<std::size_t> Substitute(std::string& text, std::size_t maxBytes, std::size_t end = SIZE_MAX);

  const records::Constant& operator[](std::size_t index) const { return constants_[index]; }

 private:
  class TBatch;

  const std::string& FoldedValue(std::uint32_t constant);
  // The first constant after this one whose occurrences its value could change wherever it goes:
  // one whose name the value holds, or the very next one when the value ends in half a character
  // where the name does not (or the other way round), as the text behind it is then read in other
  // characters than before. TFoldedNames::kNone when there is none.
  std::uint32_t FirstDisturbedByValue(std::uint32_t constant);

  const std::vector<records::Constant>& constants_;
  TFoldedNames names_;
  std::vector<std::string> foldedValues_;
  std::vector<std::uint32_t> firstDisturbedByValue_;
  std::vector<std::uint8_t> facts_;  // per constant, the bits below
  static constexpr std::uint8_t kFolded = 1, kChecked = 2;
};

}  // namespace quillmox::request
