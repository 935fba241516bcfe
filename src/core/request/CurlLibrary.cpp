#include "core/request/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "core/request/CurlEasy.h"

namespace quillmox::request {
namespace {

// The soname of the libcurl 4 ABI, which curl/curl.h describes.
constexpr const char* kCurlSoname = "libcurl.so.4";

// F comes from the field, so the cast takes the signature in curl/curl.h; the compiler cannot
// check that name and field belong together.
template <typename F>
void Bind(void* library, const char* name, F& function) {
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) throw ECurlError(std::string(kCurlSoname) + " has no " + name);
  function = reinterpret_cast<F>(symbol);
}

TCurlLibrary Load() {
  // Never closed: handles may live until the process ends. Bound lazily, as a program linked with
  // libcurl is: binding every symbol of its thirty-odd libraries at once took about 1 ms of each
  // short process, and the functions used are looked up one by one below anyway.
  void* library = dlopen(kCurlSoname, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    throw ECurlError(std::string("cannot load ") + kCurlSoname + ": " + (reason != nullptr ? reason : "unknown"));
  }
  TCurlLibrary curl{};
  Bind(library, "curl_global_init", curl.global_init);
  Bind(library, "curl_easy_init", curl.easy_init);
  Bind(library, "curl_easy_setopt", curl.easy_setopt);
  Bind(library, "curl_easy_perform", curl.easy_perform);
  Bind(library, "curl_easy_getinfo", curl.easy_getinfo);
  Bind(library, "curl_easy_cleanup", curl.easy_cleanup);
  Bind(library, "curl_easy_strerror", curl.easy_strerror);
  Bind(library, "curl_slist_append", curl.slist_append);
  Bind(library, "curl_slist_free_all", curl.slist_free_all);
  Bind(library, "curl_multi_init", curl.multi_init);
  Bind(library, "curl_multi_add_handle", curl.multi_add_handle);
  Bind(library, "curl_multi_remove_handle", curl.multi_remove_handle);
  Bind(library, "curl_multi_perform", curl.multi_perform);
  Bind(library, "curl_multi_poll", curl.multi_poll);
  Bind(library, "curl_multi_wakeup", curl.multi_wakeup);
  Bind(library, "curl_multi_info_read", curl.multi_info_read);
  Bind(library, "curl_multi_cleanup", curl.multi_cleanup);
  Bind(library, "curl_multi_strerror", curl.multi_strerror);
  Bind(library, "curl_version_info", curl.version_info);
  // Never cleaned up, for the same reason.
  const CURLcode result = curl.global_init(CURL_GLOBAL_ALL);
  if (result != CURLE_OK) throw ECurlError(std::string("curl_global_init: ") + curl.easy_strerror(result));
  return curl;
}

}  // namespace

const TCurlLibrary& Curl() {
  // A load that throws leaves the flag unset, so the next use tries again.
  static std::once_flag once;
  static TCurlLibrary library{};
  // Assigned only once Load has returned, so a failed attempt leaves the table all null for the
  // next.
  std::call_once(once, [] { library = Load(); });
  return library;
}

}  // namespace quillmox::request
