#pragma once
// The directory of the profile files that a command of quillmox-cli reads: --dir, or where the
// window keeps them.
#include <filesystem>
#include <optional>
#include <string>

namespace quillmox::cli {

// `dir` when given, otherwise the program's directory or the per-user data directory as the window
// chooses; cleared of what interrupted writes left there.
std::filesystem::path DataDirectory(const std::optional<std::string>& dir);

}  // namespace quillmox::cli
