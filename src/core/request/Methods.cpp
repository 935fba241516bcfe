/*
 * Answers questions about request methods by looking up their row in kRequestMethods, so a method
 * added there needs no change here unless it brings a new body rule.
 */
#include "core/request/Methods.h"

#include <algorithm>

#include "core/text/AsciiCase.h"

namespace quillmox::request {

const TRequestMethod* FindRequestMethod(std::string_view name) {
  const auto* row = std::find_if(kRequestMethods.begin(), kRequestMethods.end(),
                                 [name](const TRequestMethod& method) { return method.Name == name; });
  // The pointer is into the constant table, so it stays valid and nobody frees it.
  return row == kRequestMethods.end() ? nullptr : row;
}

bool IsRequestMethod(std::string_view method) { return FindRequestMethod(method) != nullptr; }

std::string_view MethodItem(std::string_view text) {
  for (const TRequestMethod& method : kRequestMethods) {
    if (text::EqualsNoCase(method.Name, text)) return method.Name;
  }
  return {};
}

// Case matters here, unlike in MethodItem: "post" gives "GET". The view returned may be the
// caller's own text, which has to outlive it.
std::string_view SendMethod(std::string_view listText) { return IsRequestMethod(listText) ? listText : "GET"; }

bool SendsParamsAsBody(std::string_view method) {
  const TRequestMethod* row = FindRequestMethod(method);
  return row != nullptr && row->Body != TBodyRule::None;
}

// With an empty body POST gives true and DELETE false.
bool SendsBody(std::string_view method, std::string_view body) {
  const TRequestMethod* row = FindRequestMethod(method);
  if (row == nullptr) return false;
  switch (row->Body) {
    case TBodyRule::None:
      return false;
    case TBodyRule::Always:
      return true;
    case TBodyRule::UnlessEmpty:
      return !body.empty();
  }
  return false;
}

}  // namespace quillmox::request
