#pragma once
// The request methods: the one table that the session, the worker, the curl command and its import,
// the window's method list and quillmox-cli's --method all read.
#include <array>
#include <cstddef>
#include <string_view>

namespace quillmox::request {

// Where a method puts the form's parameter text, and so whether a request sends a body.
enum class TBodyRule {
  None,         // the parameters are joined to the URL; no body is ever sent
  Always,       // the parameters are the body (multipart when they hold "#files#"), sent even when empty
  UnlessEmpty,  // the parameters are the body, but an empty one is not sent at all
};

struct TRequestMethod {
  std::string_view Name;  // as it goes out on the request line, upper case
  TBodyRule Body;
  std::string_view Help;  // one line for quillmox-cli's --method choices
};

// In the order of the window's list.
inline constexpr std::array<TRequestMethod, 7> kRequestMethods = {{
    {"GET", TBodyRule::None, "the parameters joined to the URL as they stand"},
    {"POST", TBodyRule::Always, "the parameters as the body; a multipart upload when they hold #files#"},
    {"PUT", TBodyRule::Always, "as POST"},
    {"PATCH", TBodyRule::Always, "as POST"},
    {"DELETE", TBodyRule::UnlessEmpty, "as POST; without parameters, no body"},
    {"HEAD", TBodyRule::None, "as GET; the answer's head is logged in place of a body"},
    {"OPTIONS", TBodyRule::None, "as GET"},
}};

// The names alone, for the window's list.
inline constexpr std::array<std::string_view, kRequestMethods.size()> kRequestMethodNames = [] {
  std::array<std::string_view, kRequestMethods.size()> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kRequestMethods[i].Name;
  return names;
}();

// The row of the method spelled exactly so (upper case), or null.
const TRequestMethod* FindRequestMethod(std::string_view name);

// One of kRequestMethods, spelled as there.
bool IsRequestMethod(std::string_view method);

// The name of the row whose name equals `text` regardless of ASCII letter case, as the window's
// list selects a saved method; empty when there is none.
std::string_view MethodItem(std::string_view text);

// The method a send uses for the list's text: the text itself when it is one of the table, GET
// otherwise (no item selected, or a saved method the table lacks).
std::string_view SendMethod(std::string_view listText);

// Whether the method sends the parameter text as its body rather than joined to the URL.
bool SendsParamsAsBody(std::string_view method);

// Whether a request of this method with this body text sends a body. A method outside the table
// sends none.
bool SendsBody(std::string_view method, std::string_view body);

}  // namespace quillmox::request
