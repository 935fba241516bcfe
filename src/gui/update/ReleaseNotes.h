#pragma once
// The release notes as the update window shows them, made ready on the thread that fetched them.
#include <QString>
#include <cstddef>
#include <string_view>

namespace quillmox::gui {

// The most of the notes the window shows. The notes of a version are a few KiB; a pane of many
// MiB takes seconds to fill and nobody reads it there.
inline constexpr std::size_t kShownNotesBytes = std::size_t{1} << 20;

// The notes (GBK text) as the pane shows them, every line end (CR LF, CR, LF) a LF. Of longer
// notes only the first kShownNotesBytes are kept, cut at a character's end, after a line that says
// how large they are. Linear in the length kept.
QString ReleaseNotesText(std::string_view ansi);

}  // namespace quillmox::gui
