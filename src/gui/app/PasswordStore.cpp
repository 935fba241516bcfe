#include "gui/app/PasswordStore.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QEventLoop>
#include <QTimer>
#include <memory>

namespace quillmox::gui {
namespace {

constexpr int kAnswerTimeoutMs = 15000;

// The store answered, whatever the answer was.
bool IsAnswer(QKeychain::Error error) {
  return error == QKeychain::NoError || error == QKeychain::EntryNotFound || error == QKeychain::CouldNotDeleteEntry;
}

QKeychain::Job* NewWriteJob(const QString& service, const QString& key, const QString& password) {
  QKeychain::Job* job;
  if (password.isEmpty()) {
    job = new QKeychain::DeletePasswordJob(service);
  } else {
    auto* write = new QKeychain::WritePasswordJob(service);
    write->setTextData(password);
    job = write;
  }
  job->setKey(key);
  // Never the plain-text file fallback: the password stays out of every file.
  job->setInsecureFallback(false);
  job->setAutoDelete(true);
  return job;
}

// Runs the job and waits for it; false on time-out.
bool RunAndWait(QKeychain::Job* job, QKeychain::Error& error) {
  QEventLoop loop;
  bool answered = false;
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
    answered = true;
    error = done->error();
    loop.quit();
  });
  QTimer::singleShot(kAnswerTimeoutMs, &loop, &QEventLoop::quit);
  job->start();
  if (!answered) loop.exec();
  return answered;
}

QKeychain::ReadPasswordJob* NewReadJob(const QString& service, const QString& key) {
  auto* job = new QKeychain::ReadPasswordJob(service);
  job->setKey(key);
  job->setInsecureFallback(false);
  return job;
}

TPasswordStore::ReadResult ResultOf(const QKeychain::ReadPasswordJob& job) {
  if (!IsAnswer(job.error())) return {TPasswordStore::Status::Unreachable, {}};
  if (job.error() == QKeychain::NoError && !job.textData().isEmpty())
    return {TPasswordStore::Status::Found, job.textData()};
  return {};
}

}  // namespace

TPasswordStore::TPasswordStore(QString service, QString key, QObject* parent)
    : QObject(parent), service_(std::move(service)), key_(std::move(key)) {}

TPasswordStore::ReadResult TPasswordStore::Read() {
  if (!reachable_) return {Status::Unreachable, {}};
  auto* job = NewReadJob(service_, key_);
  job->setAutoDelete(false);
  QKeychain::Error error = QKeychain::OtherError;
  const bool answered = RunAndWait(job, error);
  ReadResult result = answered ? ResultOf(*job) : ReadResult{Status::Unreachable, {}};
  if (answered) {
    delete job;
  } else {
    job->setAutoDelete(true);
  }
  if (result.status == Status::Unreachable) MarkUnreachable();
  return result;
}

void TPasswordStore::ReadLater(std::function<void(const ReadResult&)> done) {
  WaitForRead();
  reading_ = true;
  readDone_ = std::move(done);
  // Every store answers on the session bus: without one, that no store can answer is known now,
  // and the status bar says so now rather than over whatever it shows when the answer comes.
  if (reachable_ && !QDBusConnection::sessionBus().isConnected()) MarkUnreachable();
  if (!reachable_) {
    // Handed over from the event loop all the same, as the caller expects.
    QTimer::singleShot(0, this, [this] { HandOver({Status::Unreachable, {}}); });
    return;
  }
  auto* job = NewReadJob(service_, key_);
  job->setAutoDelete(true);
  auto* timeout = new QTimer(this);
  timeout->setSingleShot(true);
  // Whichever comes first, the answer or the time-out, is handed over; the other is then ignored
  // (and must not touch the timer, which may be gone by then).
  auto handled = std::make_shared<bool>(false);
  // The answer is handed over through the event loop: the handler may wait on the store itself,
  // which it must not do inside the job's own signal.
  connect(job, &QKeychain::Job::finished, this, [this, timeout, handled](QKeychain::Job* finished) {
    if (*handled) return;
    *handled = true;
    timeout->stop();
    timeout->deleteLater();
    const ReadResult result = ResultOf(*static_cast<QKeychain::ReadPasswordJob*>(finished));
    QTimer::singleShot(0, this, [this, result] { HandOver(result); });
  });
  connect(timeout, &QTimer::timeout, this, [this, timeout, handled] {
    *handled = true;
    timeout->deleteLater();
    HandOver({Status::Unreachable, {}});
  });
  timeout->start(kAnswerTimeoutMs);
  job->start();
}

void TPasswordStore::WaitForRead() {
  // The answer or the time-out comes as an event, so the wait ends.
  QEventLoop loop;
  while (reading_) loop.processEvents(QEventLoop::WaitForMoreEvents);
}

void TPasswordStore::HandOver(const ReadResult& result) {
  if (!reading_) return;
  reading_ = false;
  if (result.status == Status::Unreachable) MarkUnreachable();
  const auto done = std::move(readDone_);
  readDone_ = nullptr;
  if (done) done(result);
}

bool TPasswordStore::Write(const QString& password) {
  if (!reachable_) return false;
  QKeychain::Error error = QKeychain::OtherError;
  if (!RunAndWait(NewWriteJob(service_, key_, password), error) || !IsAnswer(error)) {
    MarkUnreachable();
    return false;
  }
  return true;
}

void TPasswordStore::WriteLater(const QString& password) {
  pending_ = password;
  hasPending_ = true;
  if (!running_) StartNext();
}

void TPasswordStore::StartNext() {
  if (!hasPending_ || !reachable_) {
    hasPending_ = false;
    return;
  }
  hasPending_ = false;
  running_ = true;
  QKeychain::Job* job = NewWriteJob(service_, key_, pending_);
  pending_.clear();
  connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job* done) {
    running_ = false;
    if (!IsAnswer(done->error())) MarkUnreachable();
    StartNext();
  });
  job->start();
}

void TPasswordStore::MarkUnreachable() {
  if (!reachable_) return;
  reachable_ = false;
  hasPending_ = false;
  pending_.clear();
  if (OnUnreachable) OnUnreachable();
}

}  // namespace quillmox::gui
