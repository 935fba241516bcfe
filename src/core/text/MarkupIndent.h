#pragma once
// XML and HTML made readable: each tag, comment and text on a line of its own, indented by the open
// elements, an element that holds only a short text kept on one line. Tolerant: any text goes
// through, unclosed or stray tags included, and nothing is dropped but the blanks between tags. One
// pass with a stack of the open elements' names, so it is linear in the text's length.
#include <atomic>
#include <string>
#include <string_view>

namespace quillmox::text {

enum class TMarkup { Xml, Html };

// The indented text appended to `out`. HTML knows its void elements (<br>, <img>, ...) and keeps
// <script>, <style>, <pre> and <textarea> contents as they are. Returns false, leaving `out` as
// it was, only when `cancel` was raised meanwhile.
bool IndentMarkup(std::string_view markup, TMarkup kind, std::string& out, const std::atomic<bool>* cancel = nullptr);

}  // namespace quillmox::text
