#pragma once
// Conversions of a result pane's text: a large text is converted on a thread of its own, its
// progress in the status bar, so that the window never waits for a codec; a small one at once.
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "gui/pane/PaneText.h"

namespace quillmox::gui {

class TTextPane;

// Texts of at least this many characters are converted off the window's thread.
inline constexpr qint64 kConvertOffThreadChars = qint64{256} * 1024;

// The text as ANSI text, read a slice at a time (never between the halves of a surrogate pair);
// `progress` hears the share done.
std::string ToAnsiInSlices(const TTextSnapshot& text, qint64 sliceChars, const std::function<void(double)>& progress);

class TPaneConversion : public QObject {
  Q_OBJECT

 public:
  using TCodec = std::function<std::string(const std::string&)>;
  using TDone = std::function<void(const QString& result)>;
  using TStatus = std::function<void(const QString& text)>;

  // `status` shows a progress text (an empty text ends it).
  TPaneConversion(TStatus status, QObject* parent);
  // Waits for a running conversion, whose result then goes nowhere.
  ~TPaneConversion() override;

  // The pane's text through code page 936, the codec and back; `done` gets the result on the
  // window's thread. A codec's error goes to the standard error box and `done` is not called.
  // False (nothing done) while another conversion runs.
  bool Run(const TTextPane& source, TCodec codec, TDone done);
  bool Busy() const { return busy_; }

 signals:
  void Finished();

 private:
  void Progress(int percent);
  void Join();

  TStatus status_;
  bool busy_ = false;
  int shownPercent_ = -1;
  std::shared_ptr<std::atomic<bool>> cancel_;
  std::thread worker_;
};

}  // namespace quillmox::gui
