#pragma once
// A text box without line wrapping that is as high as its lines, within bounds, and scrolls
// beyond them.
class QPlainTextEdit;

namespace quillmox::gui {

// From now on the box is the height of its lines, never less than `fewestLines` nor more than
// `mostLines`; the layout around it makes the room (its blockCountChanged says when it changes).
void FitHeightToLines(QPlainTextEdit& box, int fewestLines, int mostLines);

}  // namespace quillmox::gui
