#include "core/app/StartupFiles.h"

#include <stdexcept>
#include <string>
#include <system_error>

#include "core/app/AtomicFile.h"
#include "core/app/ProfileLock.h"
#include "core/resources/Resources.h"
#include "core/text/AnsiText.h"

namespace quillmox::app {

bool WriteMissingDveIni(const std::filesystem::path& programDirectory) {
  const std::filesystem::path target = programDirectory / kDveIniName;
  std::error_code error;
  if (std::filesystem::exists(target, error)) return false;
  try {
    // No lock here: a first start writes nothing but this file, and two copies starting at once
    // write the same bytes.
    WriteFileAtomically(target, resources::Resource("DveIni"));
  } catch (const std::system_error& e) {
    throw std::runtime_error("Cannot create file \"" + text::FileNameToAnsi(target.string()) + "\". " +
                             e.code().message());
  }
  return true;
}

void RemoveStaleProfileTemporaries(const std::filesystem::path& programDirectory) noexcept {
  RemoveStaleTemporaryFiles(programDirectory / kConfigIniName);
  RemoveStaleTemporaryFiles(programDirectory / kDveIniName);
  RemoveStaleTemporaryFiles(programDirectory / kCookiesTxtName);
  RemoveStaleTemporaryFiles(programDirectory / kKnownCertsName);
}

}  // namespace quillmox::app
