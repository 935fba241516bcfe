#pragma once
// JSON made readable: one member or element a line, indented by its depth, and \uXXXX escapes shown
// as the characters they stand for. One pass over the bytes with a stack of open brackets, no tree,
// so an answer of any size is formatted in time and memory linear in its length.
#include <atomic>
#include <string>
#include <string_view>

namespace quillmox::text {

// `json` as UTF-8 text; the indented text is appended to `out`. Escapes that stand for a quote, a
// backslash, a control character or a lone surrogate stay as written, so the result is JSON that
// reads back as the same value. Returns false, leaving `out` as it was, when `json` is not one JSON
// value (the caller shows it unchanged) or when `cancel` was raised meanwhile.
bool PrettyJson(std::string_view json, std::string& out, const std::atomic<bool>* cancel = nullptr);

}  // namespace quillmox::text
