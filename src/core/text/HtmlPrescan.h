#pragma once
// The charsets a document declares in its first bytes: an HTML <meta charset> or http-equiv
// Content-Type, found as browsers prescan a page (HTML Living Standard, "prescan a byte stream to
// determine its encoding"), and the encoding of an XML declaration.
#include <cstddef>
#include <optional>
#include <string_view>

#include "core/text/CharsetLabels.h"

namespace quillmox::text {

// How far into a document the prescan looks.
inline constexpr std::size_t kPrescanBytes = 1024;

// The charset of the first <meta> in the first kPrescanBytes that declares one it names rightly,
// comments and the attributes of other tags passed over; UTF-16 reads as UTF-8 there.
std::optional<TCharset> PrescanHtmlCharset(std::string_view document);

// The charset that `<?xml version="1.0" encoding="…"?>` at the start names; UTF-16 as UTF-8, since
// the bytes that declared it were ASCII.
std::optional<TCharset> XmlDeclarationCharset(std::string_view document);

// The charset a `content` attribute's value names ("text/html; charset=gbk").
std::optional<TCharset> CharsetOfMetaContent(std::string_view content);

}  // namespace quillmox::text
