#pragma once
// The Netscape cookie file, as curl reads it with -b and writes it with -c: the header line, then
// one cookie a line, seven fields between tabs: the domain (with a leading dot when it takes in
// its subdomains), TRUE or FALSE for the subdomains, the path, TRUE or FALSE for Secure, the expiry
// in Unix seconds (0 for a cookie of the session), the name and the value. "#HttpOnly_" before the
// domain marks an HttpOnly cookie; other lines starting with "#" are comments.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/request/CookieJar.h"

namespace quillmox::request {

inline constexpr std::string_view kCookieFileHeader = "# Netscape HTTP Cookie File";

// Why a line of a cookie file gave no cookie.
enum class TCookieLineProblem {
  FieldCount,        // not seven fields (or six, the value left off) between tabs
  Flag,              // the subdomain or the Secure field is neither TRUE nor FALSE
  Path,              // the path does not start with "/"
  Expiry,            // the expiry is no whole number of seconds
  Empty,             // the domain or the name is empty, or the domain starts with "#" (a comment's mark)
  ControlCharacter,  // a control character other than the tabs between the fields
  PublicSuffix,      // a cookie for every site under a public suffix (PublicSuffix.h)
};

struct TSkippedCookieLine {
  std::size_t Line = 0;  // from 1
  TCookieLineProblem Problem = TCookieLineProblem::FieldCount;
};

struct TCookieFileContents {
  std::vector<TCookie> Cookies;  // in file order; those expired at the time of reading left out
  std::vector<TSkippedCookieLine> Skipped;
};

// A text that is no cookie file; what() names the file and the line (ANSI text).
class ECookieFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a cookie file's text as curl does: a line that is no cookie line is skipped (and listed),
// the header is not required, CR LF line ends are taken. A cookie of the session gets
// TCookieJar::NoExpiry(), as the jar gives one, and an expiry beyond it comes down to it. Domains
// are folded to lower case. Throws ECookieFileError, naming `fileName` and the line, for a text
// with a NUL byte (a binary file) and for one that is not blank but holds neither the header nor
// any cookie line.
TCookieFileContents ReadCookieFileText(std::string_view text, std::int64_t now, std::string_view fileName);

// The text of a cookie file holding the cookies, in order, that are live at `now`; a cookie with
// the jar's NoExpiry() is written as one of the session. A cookie that no line can hold (a tab or
// another control character in a field) is left out, its name added to `leftOut` when given.
std::string CookieFileText(const std::vector<TCookie>& cookies, std::int64_t now,
                           std::vector<std::string>* leftOut = nullptr);

}  // namespace quillmox::request
