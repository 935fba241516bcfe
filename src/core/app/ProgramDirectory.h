#pragma once
#include <filesystem>

namespace quillmox::app {

// The directory that holds the program's files: the executable's own directory when this user may
// write there and the program is not installed, otherwise the per-user data directory (created when
// missing). A system-wide install lives in a directory that root may write to, and a package
// unpacked into a throw-away root is writable by whoever unpacked it, so writability alone does not
// tell an install from a copy in a folder of its own: an install carries a marker beside its
// executables (InstalledMarker).
std::filesystem::path ChooseProgramDirectory(const std::filesystem::path& executableDirectory,
                                             const std::filesystem::path& userDataDirectory);

// Where an installed program's marker lies, relative to the directory of its executables
// ("../share/quillmox/installed" for the usual layout).
std::filesystem::path InstalledMarker(const std::filesystem::path& executableDirectory);

}  // namespace quillmox::app
