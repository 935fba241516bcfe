#pragma once
// The request form as a curl command: one send, as the program would make it.
#include <string>
#include <string_view>

#include "core/request/DveThread.h"

namespace quillmox::request {

// A bash command (UTF-8 text, for a shell in a UTF-8 locale) that makes curl send what the first
// send of this submission sends: the run's reading and expansion (tokens and constants expanded
// once, which its first line says), the first value of a loop, the method of the list's text, the
// session's fixed headers with the extra ones, the cookies through curl's cookie engine (the jar's
// for the host as a cookie file, the 请求头 field's as -b text; see CurlCookies.h) so that at every
// hop of a redirect curl sends the cookies the session sends there, the body with --data-binary
// (one over 64 KiB, too long for an argument of a program, piped in by bash's printf and read
// from standard input with "@-") or the multipart parts with -F (the upload file named by its
// path, curl making its own boundary), and the proxy of `context` when it is on, with its user
// name and never its password. The URL, the body and the header values are the bytes that the
// send puts on the wire for the start's 参数编码 (SentCharset.h). An argument that is UTF-8 throughout shows its
// characters as they are; in any other every byte that is not printable ASCII is written as \xHH, so that the command
// sends the very bytes the program sends (its GBK text included) and never shows GBK bytes that
// happen to be UTF-8. Throws what the run's reading throws, and for a URL that is no http or https
// URL or a loop that sends nothing.
std::string CurlCommandFor(const TRequestStart& start, std::string_view methodText, std::string_view uploadPath,
                           const TRequestContext& context);

}  // namespace quillmox::request
