#include "core/history/HistoryWriter.h"

#include <chrono>
#include <exception>
#include <utility>

namespace quillmox::history {

namespace {

// The most sends one transaction takes: a long queue is written in several, so that a reader in
// another process never waits long for the lock.
constexpr std::size_t kBatch = 500;
// How long the writer waits for more once a send has come: a loop's sends then go in a few
// transactions instead of one each, and the sending thread is not woken for each one.
constexpr std::chrono::milliseconds kGather{10};

}  // namespace

THistoryWriter::THistoryWriter(std::filesystem::path file, THistoryLimits limits,
                               std::function<void(const std::string&)> report)
    : file_(std::move(file)),
      limits_(limits),
      report_(std::move(report)),
      thread_([this](const std::stop_token& stop) { Work(stop); }) {}

THistoryWriter::~THistoryWriter() {
  thread_.request_stop();
  changed_.notify_all();
  thread_.join();
}

void THistoryWriter::Add(std::shared_ptr<const request::TSendCapture> send) {
  if (!send) return;
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    // The writer waits for the first send, or gathers until a batch is full.
    wake = queue_.empty() || queue_.size() + 1 >= kBatch;
    queue_.push_back(std::move(send));
    ++added_;
  }
  if (wake) changed_.notify_all();
}

void THistoryWriter::Flush() {
  std::unique_lock lock(mutex_);
  const std::size_t target = added_;
  changed_.wait(lock, [&] { return done_ >= target; });
}

std::size_t THistoryWriter::Written() const {
  const std::lock_guard lock(mutex_);
  return written_;
}

void THistoryWriter::Work(const std::stop_token& stop) {
  // At once, so that a damaged file is reported when the setting is taken, not at the first send.
  OpenStore();
  for (;;) {
    std::vector<std::shared_ptr<const request::TSendCapture>> batch;
    {
      std::unique_lock lock(mutex_);
      // The stop ends the wait, never the queue: what was added before is written first.
      changed_.wait(lock, stop, [&] { return !queue_.empty(); });
      if (queue_.empty()) return;
      changed_.wait_for(lock, stop, kGather, [&] { return queue_.size() >= kBatch; });
      while (!queue_.empty() && batch.size() < kBatch) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    Write(batch);
    {
      const std::lock_guard lock(mutex_);
      done_ += batch.size();
    }
    changed_.notify_all();
  }
}

void THistoryWriter::Write(const std::vector<std::shared_ptr<const request::TSendCapture>>& batch) {
  try {
    if (!store_ && !OpenStore()) return;
    store_->Insert(batch);
    const std::lock_guard lock(mutex_);
    written_ += batch.size();
  } catch (const std::exception& error) {
    // The sends are lost to the history, not to the run: it goes on, and the user is told once.
    store_.reset();
    Report(error.what());
  }
}

bool THistoryWriter::OpenStore() {
  try {
    store_ = std::make_unique<THistoryStore>(file_, limits_);
    if (!store_->Notice().empty()) Report(store_->Notice());
    return true;
  } catch (const std::exception& error) {
    Report(error.what());
    return false;
  }
}

void THistoryWriter::Report(const std::string& text) {
  if (text == lastReport_ || !report_) return;
  lastReport_ = text;
  report_(text);
}

}  // namespace quillmox::history
