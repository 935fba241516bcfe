#include "core/history/HistoryStore.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <system_error>
#include <thread>
#include <utility>

#include "core/app/FileDescriptor.h"
#include "core/app/ProfileLock.h"
#include "core/app/RegularFile.h"
#include "core/history/HistoryColumns.h"
#include "core/text/AnsiText.h"

namespace quillmox::history {

namespace {

// The schema's versions, each a step from the one before; PRAGMA user_version names the last taken.
constexpr const char* kMigrations[] = {
    "CREATE TABLE IF NOT EXISTS sends ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, time_ms INTEGER NOT NULL,"
    " environment BLOB, method BLOB, url BLOB, final_url BLOB, hops BLOB,"
    " request_headers BLOB, request_body BLOB,"
    " status INTEGER NOT NULL, reason BLOB, ok INTEGER NOT NULL, failure INTEGER NOT NULL,"
    " failure_reason BLOB, failure_detail BLOB, status_line BLOB, step_failure BLOB, step_notes BLOB,"
    " answer_headers BLOB, body BLOB, body_size INTEGER NOT NULL, content_type BLOB, charset BLOB,"
    " lookup_ms REAL, connect_ms REAL, tls_ms REAL, first_byte_ms REAL, total_ms REAL, elapsed_ms REAL,"
    " redirects INTEGER, received_bytes INTEGER, request BLOB, size INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS sends_time ON sends(time_ms);"
    "CREATE INDEX IF NOT EXISTS sends_status ON sends(status);"
    // What the limits count, kept with every insert and delete so that checking them costs nothing.
    "CREATE TABLE IF NOT EXISTS totals (one INTEGER PRIMARY KEY CHECK (one = 1),"
    " sends INTEGER NOT NULL, bytes INTEGER NOT NULL);"
    "INSERT OR IGNORE INTO totals VALUES (1, 0, 0);",
};
constexpr int kSchemaVersion = static_cast<int>(std::size(kMigrations));

constexpr int kBusyMilliseconds = 5000;
constexpr int kRetryMilliseconds = 20;

std::string DamagedName(const std::filesystem::path& file) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return file.filename().string() + ".damaged-" + stamp;
}

// Creates the file with mode 0600 before SQLite opens it, so that no other mode is ever seen; one
// made meanwhile by another process is taken as it is.
void CreatePrivately(const std::filesystem::path& file) {
  const app::FileDescriptor fd(::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) {
    if (errno == EEXIST) return;
    throw std::system_error(errno, std::generic_category(), "cannot create " + file.string());
  }
  ::fchmod(fd.get(), 0600);
}

bool QuickCheckPasses(TSqliteDatabase& db) {
  TSqliteStatement check(db, "PRAGMA quick_check(1)");
  return check.Step() && check.Bytes(0) == "ok";
}

int UserVersion(TSqliteDatabase& db) {
  TSqliteStatement version(db, "PRAGMA user_version");
  return version.Step() ? static_cast<int>(version.Integer(0)) : 0;
}

}  // namespace

TStatusClass StatusClassOf(long status, bool answered) {
  if (!answered || status <= 0) return TStatusClass::Failed;
  if (status < 300) return TStatusClass::Success;
  if (status < 400) return TStatusClass::Redirect;
  if (status < 500) return TStatusClass::ClientError;
  return TStatusClass::ServerError;
}

std::optional<TStatusClass> StatusClassNamed(std::string_view name) {
  if (name == "2xx") return TStatusClass::Success;
  if (name == "3xx") return TStatusClass::Redirect;
  if (name == "4xx") return TStatusClass::ClientError;
  if (name == "5xx") return TStatusClass::ServerError;
  if (name == "failed") return TStatusClass::Failed;
  return std::nullopt;
}

THistoryStore::THistoryStore(const std::filesystem::path& file, THistoryLimits limits) : limits_(limits) {
  std::error_code ignored;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, ignored))) {
    throw app::NotARegularFile(file);
  }
  // False, and nothing open, when the file is damaged; any other error goes to the caller.
  const auto opened = [&] {
    try {
      OpenChecked(file);
      return true;
    } catch (const ESqliteError& error) {
      if (!error.Damaged()) throw;
    }
    db_.reset();
    return false;
  };
  if (opened()) return;
  // Under the file's lock, and only when it is still damaged: another process (the window's writer
  // beside its page, a command line) may have put it aside and begun a new one meanwhile.
  const app::TProfileLock lock(file);
  if (opened()) return;
  const std::string aside = DamagedName(file);
  std::filesystem::rename(file, file.parent_path() / aside);
  // The log and the shared memory belong to the damaged file.
  std::filesystem::path wal = file;
  wal += "-wal";
  std::filesystem::path sharedMemory = file;
  sharedMemory += "-shm";
  if (std::filesystem::exists(wal, ignored))
    std::filesystem::rename(wal, file.parent_path() / (aside + "-wal"), ignored);
  std::filesystem::remove(sharedMemory, ignored);
  OpenChecked(file);
  notice_ = text::Utf8ToAnsi("历史记录文件已损坏，已改名为 ") + aside + text::Utf8ToAnsi("，新建了一个");
}

THistoryStore::~THistoryStore() = default;

void THistoryStore::OpenChecked(const std::filesystem::path& file) {
  // Two processes that make the file at once: the one that turns it into a WAL file holds a lock
  // the other's busy handler is not asked about. Tried again for as long as a busy wait would.
  for (int attempt = 0;; ++attempt) {
    try {
      OpenOnce(file);
      return;
    } catch (const ESqliteError& error) {
      if (!error.Busy() || attempt * kRetryMilliseconds >= kBusyMilliseconds) throw;
    }
    db_.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMilliseconds));
  }
}

void THistoryStore::OpenOnce(const std::filesystem::path& file) {
  CreatePrivately(file);
  db_ = std::make_unique<TSqliteDatabase>(file);
  db_->BusyTimeout(kBusyMilliseconds);
  db_->Execute("PRAGMA foreign_keys = ON");
  // Reading the header: a file that is no database fails here with SQLITE_NOTADB.
  db_->Execute("PRAGMA journal_mode = WAL");
  db_->Execute("PRAGMA synchronous = NORMAL");
  if (!QuickCheckPasses(*db_)) throw ESqliteError::Corrupt("quick_check failed on " + file.string());
  Prepare();
}

void THistoryStore::Prepare() {
  if (UserVersion(*db_) >= kSchemaVersion) return;
  TSqliteTransaction transaction(*db_);
  // Read again under the write lock: another process may have migrated meanwhile.
  for (int version = UserVersion(*db_); version < kSchemaVersion; ++version) {
    db_->Execute(kMigrations[version]);
  }
  db_->Execute("PRAGMA user_version = " + std::to_string(kSchemaVersion));
  transaction.Commit();
}

std::int64_t THistoryStore::Insert(const request::TSendCapture& send) {
  const std::shared_ptr<const request::TSendCapture> one(&send, [](const request::TSendCapture*) {});
  return Insert(std::vector{one}).front();
}

std::vector<std::int64_t> THistoryStore::Insert(
    const std::vector<std::shared_ptr<const request::TSendCapture>>& sends) {
  std::vector<std::int64_t> ids;
  ids.reserve(sends.size());
  TSqliteTransaction transaction(*db_);
  TSqliteStatement insert(*db_, InsertStatement());
  std::int64_t bytes = 0;
  for (const auto& send : sends) {
    bytes += BindCapture(insert, *send, limits_.BodyBytes);
    insert.Step();
    insert.Reset();
    ids.push_back(db_->LastInsertId());
  }
  TSqliteStatement totals(*db_, "UPDATE totals SET sends = sends + ?, bytes = bytes + ? WHERE one = 1");
  totals.Bind(1, static_cast<std::int64_t>(sends.size())).Bind(2, bytes).Step();
  DropOldest();
  transaction.Commit();
  return ids;
}

void THistoryStore::DropOldest() {
  auto [sends, bytes] = Totals();
  if (sends <= limits_.Sends && bytes <= limits_.TotalBytes) return;
  // The oldest rows in id order until both limits hold; read in slices so a large excess costs one
  // pass over the rows it drops and no more.
  TSqliteStatement oldest(*db_, "SELECT id, size FROM sends WHERE id > ? ORDER BY id LIMIT 256");
  std::int64_t last = 0;
  std::uint64_t droppedSends = 0;
  std::uint64_t droppedBytes = 0;
  bool more = true;
  while (more && (sends - droppedSends > limits_.Sends || bytes - droppedBytes > limits_.TotalBytes)) {
    oldest.Bind(1, last);
    more = false;
    while (oldest.Step()) {
      more = true;
      last = oldest.Integer(0);
      ++droppedSends;
      droppedBytes += static_cast<std::uint64_t>(oldest.Integer(1));
      if (sends - droppedSends <= limits_.Sends && bytes - droppedBytes <= limits_.TotalBytes) break;
    }
    oldest.Reset();
  }
  if (droppedSends == 0) return;
  TSqliteStatement drop(*db_, "DELETE FROM sends WHERE id <= ?");
  drop.Bind(1, last).Step();
  TSqliteStatement totals(*db_, "UPDATE totals SET sends = sends - ?, bytes = bytes - ? WHERE one = 1");
  totals.Bind(1, static_cast<std::int64_t>(droppedSends)).Bind(2, static_cast<std::int64_t>(droppedBytes)).Step();
}

std::pair<std::uint64_t, std::uint64_t> THistoryStore::Totals() {
  TSqliteStatement totals(*db_, "SELECT sends, bytes FROM totals WHERE one = 1");
  if (!totals.Step()) return {0, 0};
  return {static_cast<std::uint64_t>(totals.Integer(0)), static_cast<std::uint64_t>(totals.Integer(1))};
}

namespace {

// The WHERE clause of a filter and its values, in the order of its parameters.
struct TWhere {
  std::string Sql;
  std::vector<std::string> Texts;
  std::vector<std::int64_t> Numbers;  // after the texts
};

TWhere WhereOf(const THistoryFilter& filter) {
  TWhere where;
  std::string sql;
  const auto join = [&](const std::string& part) { sql += (sql.empty() ? " WHERE " : " AND ") + part; };
  if (!filter.UrlText.empty()) {
    // instr compares bytes: GBK text is no UTF-8, which LIKE would read it as.
    join("instr(url, ?) > 0");
    where.Texts.push_back(filter.UrlText);
  }
  if (!filter.Method.empty()) {
    join("method = ?");
    where.Texts.push_back(filter.Method);
  }
  switch (filter.Status) {
    case TStatusClass::Any:
      break;
    case TStatusClass::Failed:
      join("status <= 0");
      break;
    default: {
      const long low = filter.Status == TStatusClass::Success       ? 200
                       : filter.Status == TStatusClass::Redirect    ? 300
                       : filter.Status == TStatusClass::ClientError ? 400
                                                                    : 500;
      join("status >= ? AND status < ?");
      where.Numbers.push_back(filter.Status == TStatusClass::Success ? 1 : low);
      where.Numbers.push_back(filter.Status == TStatusClass::ServerError ? 1000 : low + 100);
      break;
    }
  }
  if (filter.Since) {
    join("time_ms >= ?");
    where.Numbers.push_back(TimeMs(*filter.Since));
  }
  if (filter.Until) {
    join("time_ms < ?");
    where.Numbers.push_back(TimeMs(*filter.Until));
  }
  if (filter.BeforeId > 0) {
    join("id < ?");
    where.Numbers.push_back(filter.BeforeId);
  }
  where.Sql = std::move(sql);
  return where;
}

int BindWhere(TSqliteStatement& statement, const TWhere& where) {
  int index = 1;
  for (const std::string& text : where.Texts) statement.Bind(index++, std::string_view(text));
  for (const std::int64_t number : where.Numbers) statement.Bind(index++, number);
  return index;
}

}  // namespace

std::vector<THistoryRow> THistoryStore::List(const THistoryFilter& filter, std::size_t offset, std::size_t count) {
  const TWhere where = WhereOf(filter);
  TSqliteStatement list(*db_,
                        "SELECT id, time_ms, method, url, status, ok, status_line, elapsed_ms, body_size "
                        "FROM sends" +
                            where.Sql + " ORDER BY id DESC LIMIT ? OFFSET ?");
  const int next = BindWhere(list, where);
  list.Bind(next, static_cast<std::int64_t>(count)).Bind(next + 1, static_cast<std::int64_t>(offset));
  std::vector<THistoryRow> rows;
  while (list.Step()) {
    THistoryRow row;
    row.Id = list.Integer(0);
    row.Time = TimeOfMs(list.Integer(1));
    row.Method = list.Bytes(2);
    row.Url = list.Bytes(3);
    row.Status = static_cast<long>(list.Integer(4));
    row.Ok = list.Integer(5) != 0;
    row.StatusLine = list.Bytes(6);
    row.ElapsedMs = list.Real(7);
    row.BodyBytes = static_cast<std::uint64_t>(list.Integer(8));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::size_t THistoryStore::Count(const THistoryFilter& filter) {
  const TWhere where = WhereOf(filter);
  TSqliteStatement count(*db_, "SELECT count(*) FROM sends" + where.Sql);
  BindWhere(count, where);
  return count.Step() ? static_cast<std::size_t>(count.Integer(0)) : 0;
}

std::optional<THistoryEntry> THistoryStore::Get(std::int64_t id) {
  TSqliteStatement get(*db_, SelectStatement() + " WHERE id = ?");
  get.Bind(1, id);
  if (!get.Step()) return std::nullopt;
  THistoryEntry entry;
  entry.Id = id;
  entry.BodyBytes = ReadCapture(get, entry.Capture);
  return entry;
}

bool THistoryStore::Delete(std::int64_t id) {
  TSqliteTransaction transaction(*db_);
  TSqliteStatement size(*db_, "SELECT size FROM sends WHERE id = ?");
  size.Bind(1, id);
  if (!size.Step()) return false;
  const std::int64_t bytes = size.Integer(0);
  TSqliteStatement drop(*db_, "DELETE FROM sends WHERE id = ?");
  drop.Bind(1, id).Step();
  TSqliteStatement totals(*db_, "UPDATE totals SET sends = sends - 1, bytes = bytes - ? WHERE one = 1");
  totals.Bind(1, bytes).Step();
  transaction.Commit();
  return true;
}

void THistoryStore::Clear() {
  TSqliteTransaction transaction(*db_);
  db_->Execute("DELETE FROM sends; UPDATE totals SET sends = 0, bytes = 0 WHERE one = 1");
  transaction.Commit();
}

}  // namespace quillmox::history
