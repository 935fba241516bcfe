#include "core/app/ProgramDirectory.h"

#include <unistd.h>

namespace quillmox::app {

std::filesystem::path ChooseProgramDirectory(const std::filesystem::path& executableDirectory,
                                             const std::filesystem::path& userDataDirectory) {
  if (::access(executableDirectory.c_str(), W_OK | X_OK) == 0) return executableDirectory;
  std::filesystem::create_directories(userDataDirectory);
  return userDataDirectory;
}

}  // namespace quillmox::app
