#include "gui/app/PasswordStore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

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

}  // namespace

TPasswordStore::TPasswordStore(QString service, QString key, QObject* parent)
    : QObject(parent), service_(std::move(service)), key_(std::move(key)) {}

TPasswordStore::ReadResult TPasswordStore::Read() {
  if (!reachable_) return {Status::Unreachable, {}};
  auto* job = new QKeychain::ReadPasswordJob(service_);
  job->setKey(key_);
  job->setInsecureFallback(false);
  job->setAutoDelete(false);
  QKeychain::Error error = QKeychain::OtherError;
  const bool answered = RunAndWait(job, error);
  ReadResult result;
  if (!answered || !IsAnswer(error)) {
    result.status = Status::Unreachable;
  } else if (error == QKeychain::NoError && !job->textData().isEmpty()) {
    result = {Status::Found, job->textData()};
  }
  if (answered) {
    delete job;
  } else {
    job->setAutoDelete(true);
  }
  if (result.status == Status::Unreachable) MarkUnreachable();
  return result;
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
