#pragma once
// The streaming forms of the text codecs of Codecs.h (see StreamCodec.h): each writes to `sink`, in
// all, what its whole-text function gives, and keeps back only the few bytes that later input can still
// change, with the exceptions named below.
#include <memory>

#include "core/text/StreamCodec.h"

namespace quillmox::text {

std::unique_ptr<TStreamCodec> UrlEncodeAllStream(IByteSink& sink);
std::unique_ptr<TStreamCodec> UrlEncodeFormStream(IByteSink& sink);
// EUrlDecodeError as soon as a "%" has two bytes after it that are no hex digits, or at the end when
// it has not.
std::unique_ptr<TStreamCodec> UrlDecodeStream(IByteSink& sink);

std::unique_ptr<TStreamCodec> UnicodeEscapeDecodeStream(IByteSink& sink);
// A reference stands until its ";": its text is held (THeldBytes, so in a temporary file past a
// bound) in case none comes and it stays as written.
std::unique_ptr<TStreamCodec> CharRefDecodeStream(IByteSink& sink);

std::unique_ptr<TStreamCodec> Base64EncodeStream(IByteSink& sink);
std::unique_ptr<TStreamCodec> Base64DecodeStream(IByteSink& sink);

// Blanks and controls are held (THeldBytes) until a byte after them shows they do not end the text.
std::unique_ptr<TStreamCodec> HtmlUnescapeStream(IByteSink& sink);

}  // namespace quillmox::text
