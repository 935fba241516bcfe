#include "core/app/StartupFiles.h"

#include <stdexcept>
#include <string>
#include <system_error>

#include "core/app/AtomicFile.h"
#include "core/resources/Resources.h"
#include "core/text/AnsiText.h"

namespace quillmox::app {

bool WriteMissingDveIni(const std::filesystem::path& programDirectory) {
  const std::filesystem::path target = programDirectory / kDveIniName;
  std::error_code error;
  if (std::filesystem::exists(target, error)) return false;
  try {
    WriteFileAtomically(target, resources::Resource("DveIni"));
  } catch (const std::system_error& e) {
    throw std::runtime_error("Cannot create file \"" + text::FileNameToAnsi(target.string()) + "\". " +
                             e.code().message());
  }
  return true;
}

}  // namespace quillmox::app
