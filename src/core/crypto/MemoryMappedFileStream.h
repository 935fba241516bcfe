#pragma once
// A read-only byte stream over a memory mapping of a whole file, for files below 2 GiB. The view
// is made and held for the stream's life, but reads take its bytes with pread from the same file
// (the same pages of the page cache): a file cut short meanwhile is then a read error, where a
// copy out of the view would end the process with SIGBUS. Writing and resizing are refused.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/app/FileDescriptor.h"
#include "core/app/Stream.h"

namespace quillmox::crypto {

class EFSizeUnChangable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TMemoryMappedReadOnlyFileStream : public app::TStream {
 public:
  // Raises app::EFOpenError "Error opening <file>" when the file cannot be opened or its size read,
  // and "Error creating file mapping object <mapping name>" when it cannot be mapped: an empty file,
  // a file of 2 GiB or more, or a failed mmap. The mapping name is kept for messages only (Linux
  // mappings carry no name).
  TMemoryMappedReadOnlyFileStream(const std::string& fileName, const std::string& mappingName);
  ~TMemoryMappedReadOnlyFileStream() override;

  // The bytes at the position; 0 when the position lies outside the file. Raises app::EReadError
  // when the file has become shorter than it was when the stream was made.
  std::int64_t Read(void* buffer, std::int64_t count) override;
  // Raises app::EWriteError "Could not write read only MapOfFile".
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  // Never clamps: a position outside the file only makes Read return 0.
  std::int64_t Seek(std::int64_t offset, int origin) override;
  // Raises EFSizeUnChangable "Could not change the read only MapOfFile's size."
  void SetSize(std::int64_t size) override;

  const std::string& FileName() const { return FFileName; }
  const std::string& MappingName() const { return FMappingName; }

 private:
  // The class's documented fields under their documented names (F for field), in their order; the
  // mapping handle among them has no counterpart, since on Linux the view is the whole mapping.
  app::FileDescriptor FFileHandle;
  std::string FFileName;
  const std::uint8_t* FView = nullptr;
  std::uint32_t FMapSize = 0;
  std::int32_t FSize = 0;
  std::int64_t FPosition = 0;
  std::string FMappingName;
};

}  // namespace quillmox::crypto
