#include "core/request/CookieFile.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "core/request/PublicSuffix.h"
#include "core/text/AsciiCase.h"

namespace quillmox::request {
namespace {

constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";
// The header of cookie files older than curl's.
constexpr std::string_view kOldCookieFileHeader = "# HTTP Cookie File";

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

bool IsBlank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

std::vector<std::string_view> SplitAtTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

std::optional<bool> ReadFlag(std::string_view field) {
  if (text::EqualsNoCase(field, "TRUE")) return true;
  if (text::EqualsNoCase(field, "FALSE")) return false;
  return std::nullopt;
}

std::optional<std::int64_t> ReadExpiry(std::string_view field) {
  if (field.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    if (value > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// A cookie line, "#HttpOnly_" taken off already, as a cookie or the reason it is none.
struct TLineReading {
  std::optional<TCookie> Cookie;
  TCookieLineProblem Problem = TCookieLineProblem::FieldCount;
};

TLineReading ReadCookieLine(std::string_view line, bool httpOnly) {
  TLineReading reading;
  const auto fail = [&](TCookieLineProblem problem) {
    reading.Problem = problem;
    return reading;
  };
  if (std::any_of(line.begin(), line.end(), [](char c) { return c != '\t' && IsControl(c); }))
    return fail(TCookieLineProblem::ControlCharacter);
  const std::vector<std::string_view> fields = SplitAtTabs(line);
  if (fields.size() != 6 && fields.size() != 7) return fail(TCookieLineProblem::FieldCount);
  // curl takes one dot off; no domain starts with another, which a host-only line could not keep.
  std::string_view domain = fields[0];
  while (domain.starts_with('.')) domain.remove_prefix(1);
  const std::optional<bool> subdomains = ReadFlag(fields[1]);
  const std::optional<bool> secure = ReadFlag(fields[3]);
  if (!subdomains || !secure) return fail(TCookieLineProblem::Flag);
  if (!fields[2].starts_with('/')) return fail(TCookieLineProblem::Path);
  const std::optional<std::int64_t> expiry = ReadExpiry(fields[4]);
  if (!expiry) return fail(TCookieLineProblem::Expiry);
  if (domain.empty() || domain.starts_with('#') || fields[5].empty()) return fail(TCookieLineProblem::Empty);
  TCookie cookie;
  cookie.Domain = text::LowerAscii(domain);
  // A cookie of the whole domain under a public suffix would go to every site there, as one from
  // an answer's Domain attribute would; the host's own cookie is no such thing.
  if (*subdomains && TPublicSuffixList::Shared().IsPublicSuffix(cookie.Domain))
    return fail(TCookieLineProblem::PublicSuffix);
  cookie.HostOnly = !*subdomains;
  cookie.Path = std::string(fields[2]);
  cookie.Secure = *secure;
  cookie.HttpOnly = httpOnly;
  cookie.Expiry = *expiry == 0 ? TCookieJar::NoExpiry() : std::min(*expiry, TCookieJar::NoExpiry());
  cookie.Name = std::string(fields[5]);
  if (fields.size() == 7) cookie.Value = std::string(fields[6]);
  reading.Cookie = std::move(cookie);
  return reading;
}

std::string NotACookieFile(std::string_view fileName, std::size_t line, std::string_view why) {
  return "\"" + std::string(fileName) + "\" is not a cookie file: line " + std::to_string(line) + " " +
         std::string(why);
}

bool CanBeWritten(const TCookie& cookie) {
  for (const std::string* field : {&cookie.Domain, &cookie.Path, &cookie.Name, &cookie.Value}) {
    if (std::any_of(field->begin(), field->end(), IsControl)) return false;
  }
  // A host-only line starting with "#" would read back as a comment.
  return !cookie.Domain.empty() && !cookie.Domain.starts_with('#') && !cookie.Name.empty();
}

}  // namespace

TCookieFileContents ReadCookieFileText(std::string_view text, std::int64_t now, std::string_view fileName) {
  TCookieFileContents contents;
  bool header = false;
  bool anyCookieLine = false;
  std::size_t firstOther = 0;  // the first line that is not blank and no cookie line
  std::size_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (line.find('\0') != std::string_view::npos)
      throw ECookieFileError(NotACookieFile(fileName, number, "holds a NUL byte"));
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (IsBlank(line)) continue;
    const bool httpOnly = line.starts_with(kHttpOnlyPrefix);
    if (httpOnly) {
      line.remove_prefix(kHttpOnlyPrefix.size());
    } else if (line.starts_with('#')) {
      const std::string_view comment = line.substr(0, line.find_last_not_of(" \t") + 1);
      if (comment == kCookieFileHeader || comment == kOldCookieFileHeader) {
        header = true;
      } else if (firstOther == 0) {
        firstOther = number;
      }
      continue;
    }
    const TLineReading reading = ReadCookieLine(line, httpOnly);
    if (!reading.Cookie) {
      if (firstOther == 0) firstOther = number;
      contents.Skipped.push_back({number, reading.Problem});
      continue;
    }
    anyCookieLine = true;
    if (reading.Cookie->Expiry > now) contents.Cookies.push_back(*reading.Cookie);
  }
  if (!header && !anyCookieLine && firstOther != 0) {
    throw ECookieFileError(NotACookieFile(fileName, firstOther,
                                          "is neither the header \"" + std::string(kCookieFileHeader) +
                                              "\" nor a cookie line (domain, TRUE or FALSE, path, TRUE or FALSE, "
                                              "expiry, name and value, between tabs)"));
  }
  return contents;
}

std::string CookieFileText(const std::vector<TCookie>& cookies, std::int64_t now, std::vector<std::string>* leftOut) {
  std::string text = std::string(kCookieFileHeader) + "\n# Written by Quillmox; curl reads it with -b.\n\n";
  const std::int64_t session = TCookieJar::NoExpiry();
  for (const TCookie& cookie : cookies) {
    if (cookie.Expiry <= now) continue;
    if (!CanBeWritten(cookie)) {
      if (leftOut != nullptr) leftOut->push_back(cookie.Name);
      continue;
    }
    if (cookie.HttpOnly) text += kHttpOnlyPrefix;
    // A host-only cookie stands without the dot, as curl writes one.
    text += cookie.HostOnly ? cookie.Domain : "." + cookie.Domain;
    text += cookie.HostOnly ? "\tFALSE\t" : "\tTRUE\t";
    text += cookie.Path;
    text += cookie.Secure ? "\tTRUE\t" : "\tFALSE\t";
    text += cookie.Expiry == session ? "0" : std::to_string(cookie.Expiry);
    text += '\t';
    text += cookie.Name;
    text += '\t';
    text += cookie.Value;
    text += '\n';
  }
  return text;
}

}  // namespace quillmox::request
