#pragma once
// The few SQLite calls the history makes, each handle owned by an object: a connection closes with
// its object, a statement is finalized with its.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace quillmox::history {

// A failed SQLite call: what() says which and SQLite's message; Code() is its primary result code.
class ESqliteError : public std::runtime_error {
 public:
  ESqliteError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
  int Code() const { return code_; }
  // The file is no database, or a damaged one.
  bool Damaged() const;
  // Another connection held a lock for longer than the busy time-out, or one the busy handler is
  // not asked about (while a new file becomes a WAL file).
  bool Busy() const;
  // The error of a file found damaged by a check of its own.
  static ESqliteError Corrupt(const std::string& what);

 private:
  int code_;
};

class TSqliteStatement;

class TSqliteDatabase {
 public:
  // Opens the file for reading and writing, creating it when missing; a symbolic link in its place
  // is refused. Throws ESqliteError.
  explicit TSqliteDatabase(const std::filesystem::path& file);
  TSqliteDatabase(const TSqliteDatabase&) = delete;
  TSqliteDatabase& operator=(const TSqliteDatabase&) = delete;
  ~TSqliteDatabase();

  // Runs statements that take no values and give no rows.
  void Execute(std::string_view sql);
  TSqliteStatement Prepare(std::string_view sql);
  // How long a statement waits for another connection's lock before it fails with SQLITE_BUSY.
  void BusyTimeout(int milliseconds);
  std::int64_t LastInsertId() const;
  // The rows the last INSERT, UPDATE or DELETE changed.
  std::int64_t Changes() const;
  sqlite3* Handle() const { return db_; }

  // Throws ESqliteError for a result code other than those of success.
  void Check(int code, std::string_view what) const;

 private:
  sqlite3* db_ = nullptr;
};

// One prepared statement, reset between uses by Step's caller through Reset.
class TSqliteStatement {
 public:
  TSqliteStatement(TSqliteDatabase& db, std::string_view sql);
  TSqliteStatement(TSqliteStatement&& other) noexcept;
  TSqliteStatement& operator=(TSqliteStatement&&) = delete;
  TSqliteStatement(const TSqliteStatement&) = delete;
  TSqliteStatement& operator=(const TSqliteStatement&) = delete;
  ~TSqliteStatement();

  // Parameters count from 1. Bytes are bound as BLOBs: program text is GBK, not UTF-8.
  TSqliteStatement& Bind(int index, std::int64_t value);
  TSqliteStatement& Bind(int index, double value);
  TSqliteStatement& Bind(int index, std::string_view bytes);
  TSqliteStatement& BindNull(int index);
  // True while it gives a row; false when done. Throws ESqliteError.
  bool Step();
  void Reset();

  // Columns count from 0.
  std::int64_t Integer(int column) const;
  double Real(int column) const;
  std::string Bytes(int column) const;
  bool IsNull(int column) const;

 private:
  TSqliteDatabase* db_;
  sqlite3_stmt* statement_ = nullptr;
};

// BEGIN IMMEDIATE to COMMIT; rolled back when the object goes without Commit (an exception).
class TSqliteTransaction {
 public:
  explicit TSqliteTransaction(TSqliteDatabase& db);
  TSqliteTransaction(const TSqliteTransaction&) = delete;
  TSqliteTransaction& operator=(const TSqliteTransaction&) = delete;
  ~TSqliteTransaction();
  void Commit();

 private:
  TSqliteDatabase& db_;
  bool open_ = true;
};

}  // namespace quillmox::history
