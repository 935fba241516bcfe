#pragma once
// The request form's header values as a run would send them, the same check for every front end.
#include <optional>
#include <string>
#include <string_view>

namespace quillmox::request {

struct TRequestStart;

enum class THeaderField { UserAgent, Referer, ContentType };

// The first of the run's header values that cannot be sent as it would be sent (User-Agent and
// Content-Type as typed, Referer trimmed): a CR or LF would add header lines of the value's making,
// and servers refuse other control bytes, so the front ends refuse the run before anything is
// sent. Nothing when all three can be sent.
std::optional<THeaderField> UnsendableHeaderField(const TRequestStart& start);

// Whether a header value holds a CR or LF.
bool HasLineBreak(std::string_view value);
// Whether a header value holds a byte RFC 9110 does not allow in a field value: a control byte
// (0x00-0x1F, CR and LF among them) other than tab, or DEL.
bool HasControlCharacter(std::string_view value);

}  // namespace quillmox::request
