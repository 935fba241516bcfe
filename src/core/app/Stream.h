#pragma once
// Byte streams: one interface for memory, file and mapped-file streams. Counts, sizes and positions
// are 64-bit; Seek origins are 0 (from the beginning), 1 (from the current position) and 2 (from the
// end) and Seek returns the new position. Read and Write return how many bytes they moved;
// ReadBuffer and WriteBuffer demand the whole count and raise the stream errors otherwise.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "core/app/FileDescriptor.h"

namespace quillmox::app {

// The stream family's errors; their texts are ANSI text.
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

enum : int { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };

class TStream {
 public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Seek(std::int64_t offset, int origin) = 0;
  // The base finds the size by seeking to the end and back.
  virtual std::int64_t Size();
  virtual void SetSize(std::int64_t size) = 0;

  std::int64_t Position() { return Seek(0, soFromCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, soFromBeginning); }

  // Raise EReadError "Stream read error" / EWriteError "Stream write error" on a short transfer.
  void ReadBuffer(void* buffer, std::int64_t count);
  void WriteBuffer(const void* buffer, std::int64_t count);
};

// A growable block of memory. Seeking past the end is allowed; a write there fills the gap with zeros.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, int origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }
  void SetSize(std::int64_t size) override;

  const std::string& Bytes() const { return data_; }
  std::string TakeBytes();

 private:
  std::string data_;
  std::int64_t position_ = 0;
};

// A file opened through a POSIX descriptor, closed with the stream.
class TFileStream : public TStream {
 public:
  enum class Mode {
    OpenRead,       // existing file, read only
    OpenReadWrite,  // existing file, read and write
    Create,         // created or truncated, read and write
  };
  // Raises EFOpenError "Cannot open file "<name>". <reason>" (or "Cannot create file ...").
  TFileStream(const std::string& fileName, Mode mode);

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, int origin) override;
  void SetSize(std::int64_t size) override;

  const std::string& FileName() const { return fileName_; }
  int Handle() const { return fd_.get(); }

 private:
  std::string fileName_;
  FileDescriptor fd_;
};

}  // namespace quillmox::app
