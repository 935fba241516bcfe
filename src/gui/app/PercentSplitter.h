#pragma once
#include <QSplitter>

namespace quillmox::gui {

// A two-pane splitter that keeps its first pane at a share of the width whenever it is resized;
// dragging the bar sets a new share.
class TPercentSplitter : public QSplitter {
  Q_OBJECT

 public:
  explicit TPercentSplitter(double share, QWidget* parent = nullptr);
  double Share() const { return share_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ApplyShare();
  double share_;
};

}  // namespace quillmox::gui
