/*
 * Looks up methods in kRequestMethods and decides where their parameters travel. MethodItem
 * ignores letter case while SendMethod compares exactly, so "post" selects the POST item but would
 * be sent as GET.
 */
#include "core/request/FormLists.h"

#include <algorithm>
#include <string>

#include "core/text/AsciiCase.h"

namespace quillmox::request {

bool IsRequestMethod(std::string_view method) {
  return std::find(kRequestMethods.begin(), kRequestMethods.end(), method) != kRequestMethods.end();
}

std::string_view MethodItem(std::string_view text) {
  for (const std::string_view method : kRequestMethods) {
    if (text::EqualsNoCase(method, text)) return method;
  }
  return {};
}

// The result can view the caller's text, which must then outlive it.
std::string_view SendMethod(std::string_view listText) { return IsRequestMethod(listText) ? listText : "GET"; }

bool SendsParamsAsBody(std::string_view method) {
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

std::string_view RequestMethodList() {
  // Joined once, on the first call; being static, it keeps the returned view valid.
  static const std::string text = [] {
    std::string joined;
    for (const std::string_view method : kRequestMethods) {
      if (!joined.empty()) joined += ", ";
      joined += method;
    }
    return joined;
  }();
  return text;
}

}  // namespace quillmox::request
