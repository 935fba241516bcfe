#pragma once
// Many files hashed side by side and reported in their order. A small file's digests take less
// time than opening and reading it and than the digests of one thread can keep up with, so a
// report of many small files gains from threads of its own, although one file's digests get
// threads only from kThreadedHashFrom on.
#include <cstddef>
#include <exception>
#include <functional>
#include <span>
#include <string>

#include "core/crypto/FileHashes.h"

namespace quillmox::crypto {

// One file of a batch: a directory (following symbolic links) is not hashed; anything else has its
// result or the exception that hashing it raised.
struct TBatchEntry {
  bool Directory = false;
  TFileHashResult Result;
  std::exception_ptr Failure;
};

// Hashes the files on up to `threads` threads, each with a TFileHasher of its own, and calls
// `report` for every file in their order on the calling thread, while later files are hashed.
// Files of kThreadedHashFrom bytes or more, which take threads of their own, are hashed one at a
// time, so two long reads never take turns on one disk. With one thread, or one file, everything
// happens on the calling thread. An exception from `report` stops the batch and is passed on.
void HashFilesInOrder(std::span<const std::string> paths, unsigned threads,
                      const std::function<void(std::size_t index, const TBatchEntry& entry)>& report);

}  // namespace quillmox::crypto
