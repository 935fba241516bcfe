#pragma once
// The colours of the log's status lines, one for each outcome, all dark enough to read on the result
// panes' yellow.
#include <QColor>
#include <QStringView>

#include "core/request/StatusTone.h"

namespace quillmox::gui {

// Invalid (the pane's own text colour) for TStatusTone::None.
QColor StatusToneColour(request::TStatusTone tone);

// The text pane's line tone of the log: a send's status line in the colour of its outcome, every
// other line as it is.
QColor LogLineTone(QStringView line);

}  // namespace quillmox::gui
