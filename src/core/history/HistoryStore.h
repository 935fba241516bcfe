#pragma once
// The history of sends: History.db in the data directory, an SQLite file that the window and any
// number of quillmox-cli processes write at once (WAL, a busy time-out). Each send is kept as its
// capture had it (secret values already masked there) with the form it began from, tokens
// unexpanded, so that sending it again or saving it as a record takes secrets from their store.
// The oldest sends go when a limit is passed. A damaged file is put aside and a new one begun: the
// history never keeps a front end from starting.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/history/Sqlite.h"
#include "core/request/SendCapture.h"

namespace quillmox::history {

inline constexpr const char* kHistoryFileName = "History.db";

struct THistoryLimits {
  std::uint64_t BodyBytes = std::uint64_t{1} << 20;  // of each answer body kept; the rest only counted
  std::uint64_t Sends = 10000;
  std::uint64_t TotalBytes = std::uint64_t{512} << 20;
};

enum class TStatusClass { Any, Success, Redirect, ClientError, ServerError, Failed };

// What a list shows; every part left empty matches all.
struct THistoryFilter {
  std::string UrlText;  // a part of the URL as sent, bytes as typed (ANSI)
  TStatusClass Status = TStatusClass::Any;
  std::string Method;
  std::optional<std::chrono::system_clock::time_point> Since, Until;  // Until is not included
  // Only sends older than this one (0: all): the next page of a list, which sends written meanwhile
  // do not shift as an offset would.
  std::int64_t BeforeId = 0;
};

// One line of a list.
struct THistoryRow {
  std::int64_t Id = 0;
  std::chrono::system_clock::time_point Time;
  std::string Method;
  std::string Url;
  long Status = 0;
  bool Ok = false;
  std::string StatusLine;
  double ElapsedMs = 0;
  std::uint64_t BodyBytes = 0;  // the whole answer body, also when less was kept
};

// One send whole, as stored.
struct THistoryEntry {
  std::int64_t Id = 0;
  // Its Body holds what was kept, at most the body limit; BodyBytes the whole size.
  request::TSendCapture Capture;
  std::uint64_t BodyBytes = 0;
};

class THistoryStore {
 public:
  // Opens or creates the file (mode 0600). A file that is no database or a damaged one is renamed
  // to History.db.damaged-YYYYMMDD-HHMMSS and a new one begun; Notice() then says so. Throws
  // ESqliteError or std::system_error when no store can be opened at all (a directory nobody may
  // write), app::EFileRefused for a symbolic link in the file's place.
  THistoryStore(const std::filesystem::path& file, THistoryLimits limits = {});
  THistoryStore(const THistoryStore&) = delete;
  THistoryStore& operator=(const THistoryStore&) = delete;
  ~THistoryStore();

  // What the front end should tell the user once (ANSI text), empty when all went well.
  const std::string& Notice() const { return notice_; }
  const THistoryLimits& Limits() const { return limits_; }

  // The sends in one transaction, then the oldest dropped past the limits. Returns their ids.
  std::vector<std::int64_t> Insert(const std::vector<std::shared_ptr<const request::TSendCapture>>& sends);
  std::int64_t Insert(const request::TSendCapture& send);

  // Newest first; `offset` rows skipped, at most `count` given.
  std::vector<THistoryRow> List(const THistoryFilter& filter, std::size_t offset, std::size_t count);
  std::size_t Count(const THistoryFilter& filter);
  std::optional<THistoryEntry> Get(std::int64_t id);
  bool Delete(std::int64_t id);
  void Clear();
  // The sends kept and the bytes they count, as the limits see them.
  std::pair<std::uint64_t, std::uint64_t> Totals();

 private:
  void OpenChecked(const std::filesystem::path& file);
  void OpenOnce(const std::filesystem::path& file);
  void Prepare();
  void DropOldest();

  THistoryLimits limits_;
  std::string notice_;
  std::unique_ptr<TSqliteDatabase> db_;
};

// The status class a send falls in.
TStatusClass StatusClassOf(long status, bool answered);
// "2xx", "3xx", "4xx", "5xx", "failed"; none for any other word.
std::optional<TStatusClass> StatusClassNamed(std::string_view name);

}  // namespace quillmox::history
