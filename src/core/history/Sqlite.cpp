#include "core/history/Sqlite.h"

#include <sqlite3.h>

#include <utility>

namespace quillmox::history {

bool ESqliteError::Damaged() const { return code_ == SQLITE_CORRUPT || code_ == SQLITE_NOTADB; }

bool ESqliteError::Busy() const { return code_ == SQLITE_BUSY || code_ == SQLITE_LOCKED; }

ESqliteError ESqliteError::Corrupt(const std::string& what) { return {what, SQLITE_CORRUPT}; }

TSqliteDatabase::TSqliteDatabase(const std::filesystem::path& file) {
  const int code = sqlite3_open_v2(
      file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX,
      nullptr);
  if (code != SQLITE_OK) {
    const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    sqlite3_close(db_);
    db_ = nullptr;
    throw ESqliteError("cannot open " + file.string() + ": " + message, code & 0xff);
  }
  sqlite3_extended_result_codes(db_, 0);
}

TSqliteDatabase::~TSqliteDatabase() { sqlite3_close_v2(db_); }

void TSqliteDatabase::Check(int code, std::string_view what) const {
  if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) return;
  throw ESqliteError(std::string(what) + ": " + sqlite3_errmsg(db_), code & 0xff);
}

void TSqliteDatabase::Execute(std::string_view sql) {
  const std::string text(sql);
  Check(sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr), text);
}

TSqliteStatement TSqliteDatabase::Prepare(std::string_view sql) { return TSqliteStatement(*this, sql); }

void TSqliteDatabase::BusyTimeout(int milliseconds) { Check(sqlite3_busy_timeout(db_, milliseconds), "busy_timeout"); }

std::int64_t TSqliteDatabase::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }

std::int64_t TSqliteDatabase::Changes() const { return sqlite3_changes64(db_); }

TSqliteStatement::TSqliteStatement(TSqliteDatabase& db, std::string_view sql) : db_(&db) {
  db.Check(sqlite3_prepare_v2(db.Handle(), sql.data(), static_cast<int>(sql.size()), &statement_, nullptr),
           std::string(sql));
}

TSqliteStatement::TSqliteStatement(TSqliteStatement&& other) noexcept
    : db_(other.db_), statement_(std::exchange(other.statement_, nullptr)) {}

TSqliteStatement::~TSqliteStatement() { sqlite3_finalize(statement_); }

TSqliteStatement& TSqliteStatement::Bind(int index, std::int64_t value) {
  db_->Check(sqlite3_bind_int64(statement_, index, value), "bind");
  return *this;
}

TSqliteStatement& TSqliteStatement::Bind(int index, double value) {
  db_->Check(sqlite3_bind_double(statement_, index, value), "bind");
  return *this;
}

TSqliteStatement& TSqliteStatement::Bind(int index, std::string_view bytes) {
  // A zero-length blob, not NULL, for empty text: the columns are read back as bytes either way.
  db_->Check(sqlite3_bind_blob64(statement_, index, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_TRANSIENT),
             "bind");
  return *this;
}

TSqliteStatement& TSqliteStatement::BindNull(int index) {
  db_->Check(sqlite3_bind_null(statement_, index), "bind");
  return *this;
}

bool TSqliteStatement::Step() {
  const int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  const int primary = code & 0xff;
  sqlite3_reset(statement_);
  throw ESqliteError(std::string(sqlite3_sql(statement_)) + ": " + sqlite3_errmsg(db_->Handle()), primary);
}

void TSqliteStatement::Reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

std::int64_t TSqliteStatement::Integer(int column) const { return sqlite3_column_int64(statement_, column); }

double TSqliteStatement::Real(int column) const { return sqlite3_column_double(statement_, column); }

std::string TSqliteStatement::Bytes(int column) const {
  const void* data = sqlite3_column_blob(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  if (data == nullptr || size <= 0) return {};
  return {static_cast<const char*>(data), static_cast<std::size_t>(size)};
}

bool TSqliteStatement::IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

TSqliteTransaction::TSqliteTransaction(TSqliteDatabase& db) : db_(db) { db_.Execute("BEGIN IMMEDIATE"); }

TSqliteTransaction::~TSqliteTransaction() {
  if (open_) sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void TSqliteTransaction::Commit() {
  db_.Execute("COMMIT");
  open_ = false;
}

}  // namespace quillmox::history
