#pragma once
// The request headers of the form's 请求头 field: one "Name: value" per line, sent after the
// session's fixed profile. All texts are ANSI text.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillmox::request {

struct TExtraHeader {
  std::string Name;
  std::string Value;
  bool operator==(const TExtraHeader&) const = default;
};

// A header line the session cannot send; what() is ANSI text for the user.
class EExtraHeaderError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The field's text, line by line (CR LF, CR and LF end a line; blank lines are skipped). The name is
// the text before the first ':' without blanks at its ends and must be an HTTP token (letters,
// digits and !#$%&'*+-.^_`|~); the value is the rest without blanks and tabs at its ends. Host and
// Content-Length are refused: the session writes them from the URL and the body. The message of a
// refusal names the line by its number.
std::vector<TExtraHeader> ParseExtraHeaders(std::string_view text);

// One header given whole ("Name: value", as the command line's --header takes it): the same rules,
// and a CR or LF anywhere in it is refused.
TExtraHeader ParseHeaderLine(std::string_view line);

// The values after their tokens are expanded: each is checked by CheckHeaderValue.
void CheckExtraHeaderValues(const std::vector<TExtraHeader>& fields);

// The fields as the 请求头 field and a saved record hold them: "Name: value" lines, CR LF between.
std::string ExtraHeaderText(const std::vector<TExtraHeader>& fields);

// ASCII letters compared regardless of case, as header names compare.
bool IsHeaderNamed(const TExtraHeader& field, std::string_view name);

// The lines of the log's request entry, CR LF between them. The credentials of Authorization and
// Proxy-Authorization are not written out: the scheme stays, of a credential of 32 characters or
// more its first and last four characters, and the count of what was left out.
std::string LoggedHeaderLines(const std::vector<TExtraHeader>& fields);

}  // namespace quillmox::request
