#pragma once
// Writes sends to the history on a thread of its own, so that a run's thread only hands its capture
// over: what has come meanwhile goes in as one transaction. The store is opened on that thread as
// it starts, so a slow or damaged file costs the front end nothing either.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/history/HistoryStore.h"

namespace quillmox::history {

class THistoryWriter {
 public:
  // `report` is called on the writer's thread with what the user should be told (ANSI text): the
  // store's notice of a damaged file, or why the sends could not be written; each text once.
  THistoryWriter(std::filesystem::path file, THistoryLimits limits, std::function<void(const std::string&)> report);
  THistoryWriter(const THistoryWriter&) = delete;
  THistoryWriter& operator=(const THistoryWriter&) = delete;
  // Writes what is queued, then ends its thread.
  ~THistoryWriter();

  // From any thread; never waits for the file.
  void Add(std::shared_ptr<const request::TSendCapture> send);
  // Waits until every send added before has been written (or has failed to be).
  void Flush();
  // Sends written so far.
  std::size_t Written() const;

 private:
  void Work(const std::stop_token& stop);
  void Write(const std::vector<std::shared_ptr<const request::TSendCapture>>& batch);
  bool OpenStore();  // false after reporting why not
  void Report(const std::string& text);

  const std::filesystem::path file_;
  const THistoryLimits limits_;
  const std::function<void(const std::string&)> report_;
  std::unique_ptr<THistoryStore> store_;  // the writer thread's alone
  std::string lastReport_;                // the writer thread's alone

  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::shared_ptr<const request::TSendCapture>> queue_;
  std::size_t added_ = 0;
  std::size_t done_ = 0;
  std::size_t written_ = 0;
  std::jthread thread_;  // last: it starts once the members above are made, and goes first
};

}  // namespace quillmox::history
