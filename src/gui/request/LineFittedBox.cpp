#include "gui/request/LineFittedBox.h"

#include <QPlainTextEdit>
#include <algorithm>

namespace quillmox::gui {

void FitHeightToLines(QPlainTextEdit& box, int fewestLines, int mostLines) {
  const auto fit = [&box, fewestLines, mostLines](int lines) {
    // The frame and the document's margins take 10 px around the lines, as the form measures them.
    box.setFixedHeight(std::clamp(lines, fewestLines, mostLines) * box.fontMetrics().lineSpacing() + 10);
  };
  fit(box.blockCount());
  QObject::connect(&box, &QPlainTextEdit::blockCountChanged, &box, fit);
}

}  // namespace quillmox::gui
