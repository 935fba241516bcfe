#pragma once
#include <filesystem>

namespace quillmox::app {

// The directory that holds the program's files: the executable's own directory when this user may
// write there, otherwise the per-user data directory (created when missing), as for a system-wide
// install.
std::filesystem::path ChooseProgramDirectory(const std::filesystem::path& executableDirectory,
                                             const std::filesystem::path& userDataDirectory);

}  // namespace quillmox::app
