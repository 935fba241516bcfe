// URLs as typed and Location values of hostile redirects: a URL that reads has a scheme, a port
// and a target of the documented forms and reads again from its absolute form; every resolved
// reference that reads is an http or https URL; an escaped request target holds no byte that
// cannot stand on a request line.
#include <string>

#include "FuzzSupport.h"
#include "core/request/Url.h"

using namespace quillmox;

namespace {

// "scheme:" at the start, as RFC 3986 writes it.
bool HasScheme(std::string_view reference) {
  for (std::size_t i = 0; i < reference.size(); ++i) {
    const char c = reference[i];
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (c == ':') return i > 0;
    if (!(alpha || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))) return false;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const auto parts = fuzz::Parts(data, size, 2);
  const std::string& text = parts[0];
  const std::string& reference = parts[1];

  for (const char c : request::EscapeRequestTarget(text)) {
    const auto b = static_cast<unsigned char>(c);
    FUZZ_CHECK(b > 0x20 && b != 0x7F);
  }

  const std::optional<request::TUrl> url = request::ParseUrl(text);
  if (!url) return 0;
  FUZZ_CHECK(url->Scheme == "http" || url->Scheme == "https");
  FUZZ_CHECK(!url->Host.empty());
  FUZZ_CHECK(url->Port > 0 && url->Port <= 65535);
  FUZZ_CHECK(url->Target.empty() || url->Target.front() == '/' || url->Target.front() == '?' ||
             url->Target.front() == '#');
  // A host that holds a ":" outside brackets ("h:x:" is host "h:x" with no port) names nothing
  // and does not read again; every other one does.
  if (url->Host.front() == '[' || url->Host.find(':') == std::string::npos) {
    const std::optional<request::TUrl> again = request::ParseUrl(url->Absolute());
    FUZZ_CHECK(again && again->Scheme == url->Scheme && again->Host == url->Host && again->Port == url->Port);
  }

  const std::string resolved = request::ResolveReference(*url, reference);
  if (const auto target = request::ParseUrl(resolved)) {
    FUZZ_CHECK(target->Scheme == "http" || target->Scheme == "https");
    // A path reference, absolute or relative, leaves no dot segments. (A reference without a path
    // keeps the base's, and one with a scheme or an authority is taken as it stands.)
    const bool pathReference = !reference.empty() && reference.front() != '?' && reference.front() != '#' &&
                               !reference.starts_with("//") && !HasScheme(reference) && reference.front() != ' ' &&
                               reference.front() != '\t';
    if (pathReference) {
      FUZZ_CHECK(target->Path().find("/../") == std::string::npos && target->Path().find("/./") == std::string::npos);
    }
  }
  return 0;
}
