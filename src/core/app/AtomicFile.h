#pragma once
#include <sys/types.h>

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace quillmox::app {

// Replaces (or creates) the file with exactly these bytes so that a crash or kill at any moment
// leaves either the old content or the new one: a temporary file beside it (TemporaryNamePattern)
// is written, flushed to disk and renamed over the target, then the directory entry is flushed.
// A symbolic link is written through: the file it leads to is replaced and the link stays. An
// existing file keeps its mode; a new one gets `newFileMode`.
// Throws EFileRefused (RegularFile.h) when the target exists and is no regular file, and
// std::system_error whose what() names the file on any other failure, EACCES for a file that
// nobody may write (read-only, root included); the target is then untouched.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, mode_t newFileMode = 0600);
// The same with the file's bytes in pieces, one after another: a large file built piece by piece
// is never copied into one string.
void WriteFileAtomically(const std::filesystem::path& target, std::span<const std::string> pieces,
                         mode_t newFileMode = 0600);

// The temporary files of WriteFileAtomically: "." + the target's name + "." + six letters and
// digits (mkstemp's), beside the target.
inline constexpr std::string_view kTemporaryNameSuffix = ".XXXXXX";
std::string TemporaryNamePattern(const std::filesystem::path& target);
bool IsTemporaryNameOf(std::string_view name, std::string_view targetName);

// Where a path leads once its symbolic links are followed: the path itself when it is no link or
// does not exist, and the path a dangling link names. Throws std::system_error (ELOOP) for a loop.
std::filesystem::path FollowLinks(const std::filesystem::path& path);

// Reads the whole file. Returns false when it does not exist; throws std::system_error on other errors.
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes);

}  // namespace quillmox::app
