#include "gui/response/BodyRendering.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <algorithm>
#include <string_view>

#include "core/request/AnswerCharset.h"
#include "core/text/CharsetDecoder.h"
#include "core/text/JsonPretty.h"
#include "core/text/MarkupIndent.h"
#include "core/text/MediaType.h"
#include "gui/response/JsonTree.h"

namespace quillmox::gui {
namespace {

constexpr std::size_t kDecodePiece = std::size_t{1} << 20;
constexpr std::size_t kSniffBytes = std::size_t{64} * 1024;
// What the charset is found in, when the log did not read the body: enough for the UTF-8 test.
constexpr std::size_t kCharsetBytes = std::size_t{4} << 20;

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lowered;
}

// The first bytes past blanks and a UTF-8 byte order mark.
std::string_view Opening(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  while (!bytes.empty() &&
         (bytes.front() == ' ' || bytes.front() == '\t' || bytes.front() == '\r' || bytes.front() == '\n'))
    bytes.remove_prefix(1);
  return bytes.substr(0, 64);
}

bool IsUtf8(const text::TCharsetChoice& charset) { return Lowered(charset.Charset.Name) == "utf-8"; }

// The body as UTF-8, what the formatters read.
std::string Utf8Body(std::string bytes, const text::TCharsetChoice& charset) {
  if (IsUtf8(charset)) return bytes;
  return text::DecodeToUtf8(std::string_view(bytes).substr(std::min(charset.BomBytes, bytes.size())), charset.Charset);
}

QString CutNote(const request::TSendCapture& capture, std::uint64_t limit) {
  if (!capture.Body || capture.Body->Size() <= limit) return {};
  return QStringLiteral("正文共 %1 字节，只显示前 %2 字节").arg(capture.Body->Size()).arg(limit);
}

}  // namespace

QString BodyModeName(TBodyMode mode) {
  switch (mode) {
    case TBodyMode::Text:
      return QStringLiteral("文本");
    case TBodyMode::Formatted:
      return QStringLiteral("格式化");
    case TBodyMode::Tree:
      return QStringLiteral("树");
    case TBodyMode::Image:
      return QStringLiteral("图片");
    case TBodyMode::Hex:
      return QStringLiteral("十六进制");
  }
  return {};
}

std::string ShownBytes(const request::TSendCapture& capture, std::uint64_t limit) {
  if (!capture.Body) return {};
  return capture.Body->Read(0, static_cast<std::size_t>(std::min(capture.Body->Size(), limit)));
}

TBodyFacts ExamineBody(const request::TSendCapture& capture) {
  TBodyFacts facts;
  if (!capture.Body || capture.Body->Size() == 0) {
    facts.Modes = {TBodyMode::Text};
    return facts;
  }
  facts.Size = capture.Body->Size();
  const std::string prefix = capture.Body->Prefix(kSniffBytes);
  const std::string type = Lowered(text::ParseMediaType(capture.ContentType).Essence);
  const std::string opening = Lowered(Opening(prefix));
  // The charset as the log read it, else found again the same way.
  facts.Charset = capture.Charset ? capture.Charset->Choice
                                  : text::DetectCharset(capture.Body->Prefix(kCharsetBytes), capture.ContentType);
  const bool looksJson = opening.starts_with('{') || opening.starts_with('[');
  const bool looseType = type.empty() || type == "text/plain" || type == "text/javascript";
  facts.Json = type.find("json") != std::string::npos || (looseType && looksJson);
  facts.Html =
      type.find("html") != std::string::npos || opening.starts_with("<!doctype html") || opening.starts_with("<html");
  facts.Xml = !facts.Html && (type.find("xml") != std::string::npos || opening.starts_with("<?xml"));
  QByteArray sniffed = QByteArray::fromRawData(prefix.data(), static_cast<qsizetype>(prefix.size()));
  QBuffer buffer(&sniffed);
  buffer.open(QIODevice::ReadOnly);
  const QByteArray format = QImageReader::imageFormat(&buffer);
  // The SVG reader takes any XML for its own: an SVG image is known by its media type alone.
  const bool svg = type.starts_with("image/svg") && QImageReader::supportedImageFormats().contains("svg");
  facts.Image = svg || (!format.isEmpty() && !format.startsWith("svg"));
  facts.Binary =
      !facts.Json && !facts.Xml && !facts.Html &&
      (facts.Image || request::IsBinaryBody(prefix, capture.ContentType, request::TAnswerCharset{facts.Charset, 0}));
  if (facts.Image) facts.Modes.push_back(TBodyMode::Image);
  if (!facts.Binary) facts.Modes.push_back(TBodyMode::Text);
  if (facts.Json || facts.Xml || facts.Html) facts.Modes.push_back(TBodyMode::Formatted);
  if (facts.Json) facts.Modes.push_back(TBodyMode::Tree);
  facts.Modes.push_back(TBodyMode::Hex);
  facts.Preferred = facts.Image               ? TBodyMode::Image
                    : facts.Binary            ? TBodyMode::Hex
                    : facts.Json || facts.Xml ? TBodyMode::Formatted
                                              : TBodyMode::Text;
  return facts;
}

QString DecodedBody(std::string_view bytes, const text::TCharsetChoice& charset) {
  bytes.remove_prefix(std::min(charset.BomBytes, bytes.size()));
  if (IsUtf8(charset)) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  text::TCharsetDecoder decoder(charset.Charset);
  std::u16string unicode;
  unicode.reserve(bytes.size());
  std::size_t at = 0;
  do {
    const std::string_view piece = bytes.substr(at, kDecodePiece);
    at += piece.size();
    decoder.Decode(piece, at >= bytes.size(), unicode);
  } while (at < bytes.size());
  return QString(reinterpret_cast<const QChar*>(unicode.data()), static_cast<qsizetype>(unicode.size()));
}

QString HexDump(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  QString dump;
  dump.reserve(static_cast<qsizetype>(bytes.size() / 16 + 1) * 78);
  for (std::size_t line = 0; line < bytes.size(); line += 16) {
    const std::string_view row = bytes.substr(line, 16);
    dump += QStringLiteral("%1  ").arg(static_cast<qulonglong>(line), 8, 16, QLatin1Char('0'));
    for (std::size_t i = 0; i < 16; ++i) {
      if (i < row.size()) {
        const auto byte = static_cast<unsigned char>(row[i]);
        dump += QLatin1Char(kDigits[byte >> 4]);
        dump += QLatin1Char(kDigits[byte & 15]);
        dump += QLatin1Char(' ');
      } else {
        dump += QStringLiteral("   ");
      }
      if (i == 7) dump += QLatin1Char(' ');
    }
    dump += QStringLiteral(" |");
    for (const char c : row) dump += c >= 0x20 && c < 0x7F ? QLatin1Char(c) : QLatin1Char('.');
    dump += QStringLiteral("|\n");
  }
  if (!dump.isEmpty()) dump.chop(1);
  return dump;
}

TBodyRendering RenderBody(const request::TSendCapture& capture, const TBodyFacts& facts, TBodyMode mode,
                          const std::atomic<bool>& cancel) {
  TBodyRendering shown;
  shown.Mode = mode;
  if (!capture.Body || capture.Body->Size() == 0) {
    shown.Mode = TBodyMode::Text;
    return shown;
  }
  if (mode == TBodyMode::Hex) {
    shown.Text = HexDump(ShownBytes(capture, kMaxHexBytes));
    shown.Note = CutNote(capture, kMaxHexBytes);
    return shown;
  }
  std::string bytes = ShownBytes(capture);
  shown.Note = CutNote(capture, kMaxShownBytes);
  if (cancel.load()) return shown;
  if (mode == TBodyMode::Image) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (reader.read(&shown.Image)) return shown;
    shown.Note = QStringLiteral("图片无法读取：") + reader.errorString();
    mode = shown.Mode = TBodyMode::Text;
  }
  if (mode == TBodyMode::Formatted || mode == TBodyMode::Tree) {
    const std::string utf8 = Utf8Body(std::move(bytes), facts.Charset);
    if (cancel.load()) return shown;
    if (mode == TBodyMode::Tree) {
      shown.Tree = BuildJsonTree(utf8, &cancel);
      if (shown.Tree) return shown;
    } else {
      std::string pretty;
      const bool made =
          facts.Json ? text::PrettyJson(utf8, pretty, &cancel)
                     : text::IndentMarkup(utf8, facts.Html ? text::TMarkup::Html : text::TMarkup::Xml, pretty, &cancel);
      if (made) {
        shown.Text = QString::fromUtf8(pretty.data(), static_cast<qsizetype>(pretty.size()));
        return shown;
      }
    }
    if (cancel.load()) return shown;
    shown.Note = QStringLiteral("不是有效的 JSON，按原文显示");
    shown.Mode = TBodyMode::Text;
    shown.Text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    return shown;
  }
  shown.Text = DecodedBody(bytes, facts.Charset);
  return shown;
}

}  // namespace quillmox::gui
