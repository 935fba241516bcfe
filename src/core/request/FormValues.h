#pragma once
// The request form's texts as a run takes them, the same whichever front end read them.
#include <optional>
#include <string>
#include <string_view>

namespace quillmox::request {

struct TRequestStart;

// The parameter text with every line end (CR LF, a lone LF, a lone CR) written as CR LF, the line
// ends the form's parameter memo gives a text typed on several lines.
std::string WithCrLfLineEnds(std::string_view text);

enum class THeaderField { UserAgent, Referer, ContentType };

// The first of the run's header values that holds a CR or LF as it would be sent (User-Agent and
// Content-Type as typed, Referer trimmed): such a value would add header lines of its own, so the
// front ends refuse the run before anything is sent. Nothing when all three can be sent.
std::optional<THeaderField> HeaderFieldWithLineBreak(const TRequestStart& start);

// Whether a header value holds a CR or LF.
bool HasLineBreak(std::string_view value);

}  // namespace quillmox::request
