/*
 * Picks the executable's directory or the per-user one, testing first for the install marker and
 * then for write access.
 */
#include "core/app/ProgramDirectory.h"

#include <unistd.h>

#include <system_error>

#include "core/app/BuildSettings.h"

namespace quillmox::app {

std::filesystem::path InstalledMarker(const std::filesystem::path& executableDirectory) {
  return (executableDirectory / build::kInstalledMarker).lexically_normal();
}

std::filesystem::path ChooseProgramDirectory(const std::filesystem::path& executableDirectory,
                                             const std::filesystem::path& userDataDirectory) {
  std::error_code error;
  const bool installed = std::filesystem::exists(InstalledMarker(executableDirectory), error);
  // A failed exists() call also yields false, so access() then decides. Creating files in a
  // directory needs both write and search permission.
  if (!installed && ::access(executableDirectory.c_str(), W_OK | X_OK) == 0) return executableDirectory;
  std::filesystem::create_directories(userDataDirectory);
  return userDataDirectory;
}

}  // namespace quillmox::app
