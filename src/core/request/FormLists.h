#pragma once
// The request form's list of content types, in its order. Its method list is the table of
// core/request/Methods.h.
#include <array>
#include <string_view>

namespace quillmox::request {

inline constexpr std::array<std::string_view, 4> kContentTypes = {
    "application/x-www-form-urlencoded", "application/json", "text/plain", "multipart/form-data"};

}  // namespace quillmox::request
