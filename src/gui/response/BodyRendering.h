#pragma once
// What the 正文 tab shows of a body in each of its modes, made off the window's thread: the text
// read in its charset, JSON, XML or HTML indented, the JSON tree, the image, the hex dump. Every
// function here reads only the capture (which never changes) and may run on any thread; those that
// take a cancel flag give up soon after it is raised.
#include <QImage>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/request/SendCapture.h"
#include "core/text/CharsetDetect.h"

namespace quillmox::gui {

struct TJsonTree;

enum class TBodyMode { Text, Formatted, Tree, Image, Hex };

// The mode's button caption: 文本, 格式化, 树, 图片, 十六进制.
QString BodyModeName(TBodyMode mode);

// What kind of body it is, from its Content-Type and its first bytes.
struct TBodyFacts {
  std::uint64_t Size = 0;
  text::TCharsetChoice Charset;
  bool Json = false;
  bool Xml = false;
  bool Html = false;
  bool Image = false;                     // a format this Qt reads
  bool Binary = false;                    // no text: a binary media type, or NUL bytes outside UTF-16
  std::vector<TBodyMode> Modes;           // the modes offered, in the buttons' order
  TBodyMode Preferred = TBodyMode::Text;  // the mode a body of its kind opens in
};

// Bodies are shown up to this size (and the hex dump up to kMaxHexBytes); the rest is named.
inline constexpr std::uint64_t kMaxShownBytes = std::uint64_t{512} << 20;
inline constexpr std::uint64_t kMaxHexBytes = std::uint64_t{16} << 20;

TBodyFacts ExamineBody(const request::TSendCapture& capture);

struct TBodyRendering {
  TBodyMode Mode = TBodyMode::Text;
  QString Text;  // Text, Formatted, Hex
  QImage Image;  // Image
  std::shared_ptr<const TJsonTree> Tree;
  QString Note;      // what the view should add: cut short, not valid JSON, ...
  qint64 Lines = 0;  // of Text, counted where it was made, for the pane to make room for them at once
};

// The body in that mode; a mode that cannot be made (JSON that is no JSON, an image Qt cannot
// read) falls back to the text with a note. Returns nothing useful once `cancel` is raised.
TBodyRendering RenderBody(const request::TSendCapture& capture, const TBodyFacts& facts, TBodyMode mode,
                          const std::atomic<bool>& cancel);

// The bytes as they came, up to `limit` (empty without a body).
std::string ShownBytes(const request::TSendCapture& capture, std::uint64_t limit = kMaxShownBytes);
// The body's text in its charset (its byte order mark left out).
QString DecodedBody(std::string_view bytes, const text::TCharsetChoice& charset);
// 16 bytes a line: offset, hex, the printable bytes.
QString HexDump(std::string_view bytes);

}  // namespace quillmox::gui
