#pragma once
// Which send each part of the log belongs to: for the last sends, the characters from the first
// entry to the separator and what the send did, so that a click on any of its entries shows it in
// the response view. Positions are the log's own; an edit moves those behind it, and a
// replacement of the whole log (clearing, the drop report, a conversion, undoing one) empties the
// list, since the text it described is gone.
#include <QObject>
#include <QPointer>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>

namespace quillmox::request {
struct TSendCapture;
}

namespace quillmox::gui {

class TTextPane;

class TLogSends : public QObject {
  Q_OBJECT

 public:
  static constexpr std::size_t kKeptSends = 500;
  // Bodies kept in memory (those of up to 4 MiB each) together at most; the oldest sends go first.
  static constexpr std::uint64_t kKeptBodyBytes = std::uint64_t{256} << 20;

  TLogSends(TTextPane& log, std::size_t kept = kKeptSends, QObject* parent = nullptr,
            std::uint64_t keptBodyBytes = kKeptBodyBytes);

  // `source` tells the entries of one run from those of another that goes on at the same time.
  void BeginSend(const void* source);
  void EndSend(const void* source, std::shared_ptr<const request::TSendCapture> capture);
  // The newest send of that source's run, which ends; none when it kept none.
  std::shared_ptr<const request::TSendCapture> EndRun(const void* source);

  enum class TFound { Send, NoLongerKept, None };
  struct TPick {
    TFound Found = TFound::None;
    std::shared_ptr<const request::TSendCapture> Capture;
  };
  TPick SendAt(qint64 position) const;
  std::size_t Size() const { return sends_.size(); }

 signals:
  // A click in the log, without selecting, on a send's entries.
  void sendPicked(const std::shared_ptr<const request::TSendCapture>& capture);
  // A click on a send that is no longer kept.
  void droppedSendPicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TRange {
    qint64 Start = 0;
    qint64 End = 0;
    std::shared_ptr<const request::TSendCapture> Capture;
  };
  void Changed(qint64 from, qint64 removed, qint64 added);
  void Clear();
  static std::uint64_t BodyBytesInMemory(const request::TSendCapture& capture);

  QPointer<TTextPane> log_;
  std::size_t kept_;
  std::uint64_t keptBodyBytes_;
  std::uint64_t bodyBytes_ = 0;  // of the kept sends' bodies in memory
  std::deque<TRange> sends_;
  std::map<const void*, qint64> starts_;  // sends begun and not yet ended
  std::map<const void*, std::shared_ptr<const request::TSendCapture>> newest_;
  qint64 length_ = 0;       // the log's text taken in, as its changes told it
  qint64 droppedEnd_ = -1;  // the end of the newest send dropped, -1 when none was
};

}  // namespace quillmox::gui
