#pragma once
// The request form's header values as a run would send them, the same check for every front end.
#include <optional>
#include <string>
#include <string_view>

namespace quillmox::request {

struct TRequestStart;

enum class THeaderField { UserAgent, Referer, ContentType };

// The first of the run's header values that holds a CR or LF as it would be sent (User-Agent and
// Content-Type as typed, Referer trimmed): such a value would add header lines of its own, so the
// front ends refuse the run before anything is sent. Nothing when all three can be sent.
std::optional<THeaderField> HeaderFieldWithLineBreak(const TRequestStart& start);

// Whether a header value holds a CR or LF.
bool HasLineBreak(std::string_view value);

}  // namespace quillmox::request
