#pragma once
// Every match of a text in a pane, found on threads of their own over a snapshot of the pane while
// the window goes on; matches do not overlap, each search resuming after the last match, as a
// reader going forward finds them. The window gets the matches in order, a batch at a time.
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "gui/pane/PaneText.h"

namespace quillmox::gui {

// The first match at or after `from` that starts before `limit` (-1 when there is none).
qint64 FindInSnapshot(const TTextSnapshot& text, QStringView needle, Qt::CaseSensitivity sensitivity, qint64 from,
                      qint64 limit);

// The last match that starts before `before` (-1 when there is none).
qint64 FindLastInSnapshot(const TTextSnapshot& text, QStringView needle, Qt::CaseSensitivity sensitivity,
                          qint64 before);

class TPaneSearch : public QObject {
  Q_OBJECT

 public:
  // Positions kept for navigation; beyond them matches are counted only.
  static constexpr std::size_t kKeptMatches = 4'000'000;

  explicit TPaneSearch(QObject* parent = nullptr);
  ~TPaneSearch() override;

  // Searches the text anew for the needle (an empty needle stops searching).
  void Start(const TTextSnapshot& text, const QString& needle, Qt::CaseSensitivity sensitivity);
  // The text grew at its end: the part that came is searched too.
  void Extend(const TTextSnapshot& text);
  void Stop();

  const QString& Needle() const { return needle_; }
  Qt::CaseSensitivity Sensitivity() const { return sensitivity_; }
  qint64 Count() const { return count_; }
  // Match starts in order; all of them while Count() is at most kKeptMatches.
  const std::vector<qint64>& Positions() const { return positions_; }
  bool Running() const { return running_; }
  // Every match starting before this position is known.
  qint64 SearchedTo() const { return searchedTo_; }

 signals:
  void Updated();

 private:
  struct TBatch {
    std::vector<qint64> Positions;
    qint64 Count = 0;
    qint64 SearchedTo = 0;
    qint64 LastEnd = 0;
    bool Done = false;
  };
  // A search thread; one that was stopped is set aside and joined once it has ended, so the window
  // never waits for it.
  struct TWorker {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Cancel;
    std::shared_ptr<std::atomic<bool>> Ended;
  };
  // Every match from `from` on, greedy after a match that ended at `lastEnd`, searched by several
  // threads and handed to `post` in order, a batch at a time.
  static void SearchSlices(const TTextSnapshot& text, const QString& needle, Qt::CaseSensitivity sensitivity,
                           qint64 from, qint64 lastEnd, std::size_t kept, const std::atomic<bool>& cancel,
                           const std::function<void(TBatch)>& post);
  void Launch(TTextSnapshot text, qint64 from);
  void Retire();
  void JoinEnded();
  void Receive(quint64 generation, const TBatch& batch);

  QString needle_;
  Qt::CaseSensitivity sensitivity_ = Qt::CaseInsensitive;
  std::vector<qint64> positions_;
  qint64 count_ = 0;
  qint64 searchedTo_ = 0;
  qint64 lastEnd_ = 0;  // end of the last match
  bool running_ = false;
  bool extendWaiting_ = false;
  std::unique_ptr<TTextSnapshot> waitingText_;
  quint64 generation_ = 0;
  TWorker worker_;
  std::vector<TWorker> retired_;
};

}  // namespace quillmox::gui
