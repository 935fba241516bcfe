#pragma once
// quillmox-cli run NAME...: saved records sent one after the other in one invocation, sharing its
// cookie jar and the values their rules take from answers, so a log-in's token reaches the next
// record. Every record is made ready (found, its rules read, its headers checked) before the first
// is sent; then each runs whole, in the order given.
#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/request/Assertions.h"
#include "core/request/DveThread.h"
#include "core/request/ExtractionRules.h"

namespace quillmox::cli {

// One run of send or run, ready to go: what the worker takes and the rules for its answers.
struct TPlannedRun {
  std::string Label;  // the record's name, for the messages of a chain; empty for a lone run
  request::TRequestStart Start;
  std::string Method;
  std::string Upload;
  std::vector<request::TExtractionRule> Rules;
  std::string Name;                             // the record's name, empty for send
  std::vector<request::TAssertion> Assertions;  // the record's 断言, then --expect
};

// Runs one of them, returning the exit status a lone run of it has: 0, 1, or 128 + the signal
// that stopped it.
using TRunOne = std::function<int(const TPlannedRun&)>;

// Each run in turn. A run that a signal stopped ends the chain with its status; otherwise the
// status is 0 when every run's was, else 1. With `failFast` the first run that fails ends it.
int RunInOrder(std::span<const TPlannedRun> runs, const TRunOne& runOne, bool failFast = false);

// Waits for `delay` unless the stop comes first, which ends the wait at once.
void PauseUnlessStopped(request::TStopSignal& stop, std::chrono::milliseconds delay);

}  // namespace quillmox::cli
