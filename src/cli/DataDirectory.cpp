/*
 * Picks the directory that a command works in, an explicit one before the program's own choice,
 * and has it cleared of stale temporaries before handing it out.
 */
#include "cli/DataDirectory.h"

#include <cstdlib>

#include "core/app/ProgramDirectory.h"
#include "core/app/StartupFiles.h"

namespace quillmox::cli {
namespace {

std::filesystem::path ExecutableDirectory() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  // The overload with an error code does not throw when the link cannot be read; the current
  // directory then stands in.
  return error ? std::filesystem::current_path() : exe.parent_path();
}

std::filesystem::path UserDataDirectory() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    return std::filesystem::path(xdg) / "Quillmox";
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : ".") / ".local/share/Quillmox";
}

}  // namespace

std::filesystem::path DataDirectory(const std::optional<std::string>& dir) {
  std::filesystem::path chosen =
      dir ? std::filesystem::path(*dir) : app::ChooseProgramDirectory(ExecutableDirectory(), UserDataDirectory());
  app::RemoveStaleProfileTemporaries(chosen);
  return chosen;
}

}  // namespace quillmox::cli
