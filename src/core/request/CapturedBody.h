#pragma once
// The bytes of one answer body, kept for as long as a view or the history wants them. A small body
// stays in memory; a large one goes to a temporary file that has no name on disk (it is gone with
// the last holder, also when the process is killed), so that keeping the sends of a long run costs
// the window's memory nothing near their size. Once made it never changes: any thread may read it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/app/FileDescriptor.h"

namespace quillmox::request {

class TCapturedBody {
 public:
  // Bodies up to this size are kept in memory.
  static constexpr std::size_t kInMemoryBytes = std::size_t{4} << 20;

  // Takes a body piece by piece as it arrives.
  class TWriter {
   public:
    TWriter() = default;
    // A further hop's body begins: what came before is dropped.
    void Restart();
    // Throws std::runtime_error when the temporary file cannot be written (a full disk).
    void Append(std::string_view bytes);
    std::uint64_t Size() const { return size_; }
    // The body so far; the writer starts again empty.
    std::shared_ptr<const TCapturedBody> Finish();

   private:
    std::string memory_;
    app::FileDescriptor file_;
    std::uint64_t size_ = 0;
  };

  static std::shared_ptr<const TCapturedBody> FromBytes(std::string bytes);

  std::uint64_t Size() const { return size_; }
  bool InMemory() const { return !file_; }
  // Up to `count` bytes from `offset` (fewer at the end). Throws std::runtime_error when the
  // temporary file cannot be read.
  std::string Read(std::uint64_t offset, std::size_t count) const;
  std::string Prefix(std::size_t count) const { return Read(0, count); }
  // The whole body; for a body over `limit` bytes, throws std::length_error.
  std::string All(std::uint64_t limit = std::uint64_t{1} << 32) const;

 private:
  TCapturedBody(std::string memory, app::FileDescriptor file, std::uint64_t size)
      : memory_(std::move(memory)), file_(std::move(file)), size_(size) {}

  std::string memory_;
  app::FileDescriptor file_;
  std::uint64_t size_ = 0;
};

}  // namespace quillmox::request
