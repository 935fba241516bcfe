#pragma once
// The proxy password in the desktop's secret store (Secret Service through QtKeychain).
#include <QObject>
#include <QString>
#include <functional>

namespace quillmox::gui {

class TPasswordStore : public QObject {
 public:
  enum class Status { Found, Missing, Unreachable };
  struct ReadResult {
    Status status = Status::Missing;
    QString password;
  };

  TPasswordStore(QString service, QString key, QObject* parent = nullptr);

  // Waits for the store's answer (events are processed meanwhile).
  ReadResult Read();
  // Asks the store without waiting; `done` gets the answer from the event loop, never from inside
  // this call, once (an unanswered read counts as Unreachable after the time-out).
  void ReadLater(std::function<void(const ReadResult&)> done);
  // A ReadLater whose answer has not been handed over yet.
  bool Reading() const { return reading_; }
  // Processes events until a pending ReadLater has handed over its answer.
  void WaitForRead();
  // Stores the password (an empty one removes the entry) and waits; false when the store refused.
  bool Write(const QString& password);
  // Stores the password in the background; writes are made one after the other and only the
  // latest waiting one is kept.
  void WriteLater(const QString& password);

  bool Reachable() const { return reachable_; }
  bool Busy() const { return running_ || hasPending_; }
  // Called once, the first time the store turns out to be unreachable.
  std::function<void()> OnUnreachable;

 private:
  void MarkUnreachable();
  void StartNext();
  void HandOver(const ReadResult& result);

  QString service_;
  QString key_;
  bool reachable_ = true;
  bool running_ = false;
  bool hasPending_ = false;
  QString pending_;
  bool reading_ = false;
  std::function<void(const ReadResult&)> readDone_;
};

}  // namespace quillmox::gui
