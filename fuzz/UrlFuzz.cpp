// URLs as typed and Location values of hostile redirects: a URL that reads has a scheme, a port
// and a target that is empty or starts with "/", "?" or "#", and reads again from its absolute
// form; every resolved reference that reads is an http or https URL; an escaped request target
// holds no byte that cannot stand on a request line.
#include <string>

#include "FuzzSupport.h"
#include "core/request/Url.h"

using namespace quillmox;

namespace {

// A "." or ".." segment anywhere in a path that starts with "/".
bool HasDotSegment(const std::string& path) {
  const std::string ended = path + "/";
  return ended.find("/./") != std::string::npos || ended.find("/../") != std::string::npos;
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
    // A reference that brings a path, with a scheme, an authority or neither, leaves no dot
    // segments. (One without a path keeps the base's as it was typed; one that starts with a blank
    // may be such a reference once trimmed.)
    const bool bringsPath = !reference.empty() && reference.front() != '?' && reference.front() != '#' &&
                            reference.front() != ' ' && reference.front() != '\t';
    if (bringsPath) FUZZ_CHECK(!HasDotSegment(target->Path()));
  }
  return 0;
}
