#include "core/request/PublicSuffix.h"

#include <libpsl.h>

#include <algorithm>
#include <string>

#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"

namespace quillmox::request {
namespace {

// The longest name DNS carries; curl does not ask the list about longer ones either.
constexpr std::size_t kLongestHostName = 253;

// As the cookie jar reads a host: an IPv6 literal, or digits and dots.
bool IsIpAddress(std::string_view host) {
  if (host.empty()) return false;
  if (host.find(':') != std::string_view::npos || host.front() == '[') return true;
  return std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// libpsl takes lower-case UTF-8; the program's hosts are ANSI text, nearly always plain ASCII.
// Folded after the conversion, where no byte of a double-byte character is an ASCII letter.
std::string ForTheList(std::string_view domain) {
  const bool ascii =
      std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return text::LowerAscii(ascii ? std::string(domain) : text::AnsiToUtf8(domain));
}

}  // namespace

void TPublicSuffixList::TFree::operator()(psl_ctx_st* list) const { psl_free(list); }

TPublicSuffixList::TPublicSuffixList() : loaded_(psl_latest(nullptr)) {
  list_ = loaded_ ? loaded_.get() : psl_builtin();
}

TPublicSuffixList::~TPublicSuffixList() = default;

const TPublicSuffixList& TPublicSuffixList::Shared() {
  // Read once and never changed: every thread's cookies ask the same list.
  static const TPublicSuffixList list;
  return list;
}

bool TPublicSuffixList::IsPublicSuffix(std::string_view domain) const {
  if (domain.empty() || IsIpAddress(domain)) return false;
  // Without any list every name counts as one, so no cookie reaches past its host: curl drops
  // cookies with a Domain attribute when libpsl fails it.
  if (list_ == nullptr || domain.size() > kLongestHostName) return true;
  return psl_is_public_suffix2(list_, ForTheList(domain).c_str(), PSL_TYPE_ANY) != 0;
}

bool TPublicSuffixList::ReachesPastSite(std::string_view host, std::string_view domain) const {
  if (IsIpAddress(host)) return false;
  // Each name from the host down to the domain, one label shorter at a time: one of them that is a
  // public suffix puts the domain at or above the host's suffix. Going down from the host finds
  // a suffix inside another ("forgot.his.name" within "name") that the domain alone would miss.
  std::string_view name = host;
  while (name.size() >= domain.size()) {
    if (IsPublicSuffix(name)) return true;
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) break;
    name.remove_prefix(dot + 1);
  }
  return false;
}

}  // namespace quillmox::request
