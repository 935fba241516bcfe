/*
 * Tests the writer that takes shared captures through Add and puts them into a history file,
 * either when Flush is called or at the latest when it is destroyed. The results are read back
 * with a THistoryStore on the same file. The cases cover the writing out at the end, two writers
 * sharing one file, and the single report about a damaged file.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HistoryCaptures.h"
#include "core/history/HistoryWriter.h"
#include "support/TempDir.h"

namespace quillmox::history {
namespace {

using testing::MadeCapture;
using testing::SharedCapture;

const std::chrono::system_clock::time_point kNoon =
    std::chrono::system_clock::time_point(std::chrono::seconds(1800000000));

TEST(HistoryWriter, WritesWhatItWasHandedBeforeItGoes) {
  const testing::TempDir dir;
  {
    // No Flush is called, so the destructor at the end of the block must write whatever still
    // waits. Send 299 being the newest afterwards also shows that the order was kept.
    THistoryWriter writer(dir / kHistoryFileName, {}, nullptr);
    for (int i = 0; i < 300; ++i)
      writer.Add(SharedCapture(MadeCapture("http://127.0.0.1:1/" + std::to_string(i), 200, kNoon)));
  }
  THistoryStore store(dir / kHistoryFileName);
  EXPECT_EQ(store.Count({}), 300U);
  EXPECT_EQ(store.List({}, 0, 1).at(0).Url, "http://127.0.0.1:1/299");
}

// Two writers on one file, as the window and a command line are: every send of both is kept.
TEST(HistoryWriter, TwoWritersOnOneFileKeepEverySend) {
  const testing::TempDir dir;
  // Both writers use the same callback and may call it at the same time, so the list needs a lock.
  std::mutex reportsMutex;
  std::vector<std::string> reports;
  const auto report = [&](const std::string& text) {
    const std::lock_guard lock(reportsMutex);
    reports.push_back(text);
  };
  THistoryWriter window(dir / kHistoryFileName, {}, report);
  THistoryWriter commandLine(dir / kHistoryFileName, {}, report);
  std::jthread first([&] {
    for (int i = 0; i < 200; ++i)
      window.Add(SharedCapture(MadeCapture("http://127.0.0.1:1/w" + std::to_string(i), 200, kNoon)));
  });
  std::jthread second([&] {
    for (int i = 0; i < 200; ++i) {
      commandLine.Add(SharedCapture(MadeCapture("http://127.0.0.1:1/c" + std::to_string(i), 200, kNoon)));
      // One transaction a send for this one, so the two take the lock in turns many times.
      commandLine.Flush();
    }
  });
  // Both threads have to be done adding before the last flushes, or the written counts could still
  // grow.
  first.join();
  second.join();
  window.Flush();
  commandLine.Flush();
  EXPECT_EQ(window.Written() + commandLine.Written(), 400U);
  // The message is evaluated only if the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(reports.empty()) << reports.front();
  THistoryStore store(dir / kHistoryFileName);
  THistoryFilter fromWindow;
  // Matches just the first thread's URLs, as the other's have "/c" in that place; it shows that
  // neither writer's sends replaced the other's.
  fromWindow.UrlText = "/w";
  EXPECT_EQ(store.Count({}), 400U);
  EXPECT_EQ(store.Count(fromWindow), 200U);
  EXPECT_EQ(store.Totals().first, 400U);
}

TEST(HistoryWriter, ReportsADamagedFileOnce) {
  const testing::TempDir dir;
  testing::WriteFileBytes(dir / kHistoryFileName, std::string(5000, 'q'));
  std::vector<std::string> reports;
  THistoryWriter writer(dir / kHistoryFileName, {}, [&](const std::string& text) { reports.push_back(text); });
  writer.Add(SharedCapture(MadeCapture("http://127.0.0.1:1/a", 200, kNoon)));
  writer.Flush();
  writer.Add(SharedCapture(MadeCapture("http://127.0.0.1:1/b", 200, kNoon)));
  writer.Flush();
  // The first write finds the damaged file and puts it aside; the second meets the new file and
  // has nothing to report, yet both sends are written.
  ASSERT_EQ(reports.size(), 1U);
  EXPECT_NE(reports[0].find("History.db.damaged-"), std::string::npos);
  EXPECT_EQ(writer.Written(), 2U);
}

}  // namespace
}  // namespace quillmox::history
