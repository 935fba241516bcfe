#pragma once
#include <filesystem>
#include <string_view>

namespace quillmox::app {

// Replaces (or creates) the file with exactly these bytes so that a crash or kill at any moment
// leaves either the old content or the new one: a temporary file beside it is written, flushed to
// disk and renamed over the target, then the directory entry is flushed.
// Throws std::system_error whose what() names the file on any failure; the target is then untouched.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// Reads the whole file. Returns false when it does not exist; throws std::system_error on other errors.
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes);

}  // namespace quillmox::app
