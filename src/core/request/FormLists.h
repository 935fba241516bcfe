#pragma once
// The lists of the request form, in their order: the methods and the content types.
#include <array>
#include <string_view>

namespace quillmox::request {

inline constexpr std::array<std::string_view, 7> kRequestMethods = {"GET",    "POST", "PUT",    "PATCH",
                                                                    "DELETE", "HEAD", "OPTIONS"};

inline constexpr std::array<std::string_view, 4> kContentTypes = {
    "application/x-www-form-urlencoded", "application/json", "text/plain", "multipart/form-data"};

// One of kRequestMethods, spelled as there (upper case).
bool IsRequestMethod(std::string_view method);

// The item of the list whose text equals `text` regardless of ASCII letter case, as the window's list
// selects a saved method; empty when there is none.
std::string_view MethodItem(std::string_view text);

// The method a send uses for the list's text: the text itself when it is one of the list, GET
// otherwise (no item selected, or a saved method the list lacks).
std::string_view SendMethod(std::string_view listText);

// POST, PUT, PATCH and DELETE send the parameter text as their body (a multipart body when it holds
// "#files#"); GET, HEAD and OPTIONS join it to the URL.
bool SendsParamsAsBody(std::string_view method);

// The methods as one text for messages and help: "GET, POST, …, OPTIONS".
std::string_view RequestMethodList();

}  // namespace quillmox::request
