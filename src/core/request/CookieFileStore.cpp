#include "core/request/CookieFileStore.h"

#include <system_error>
#include <utility>

#include "core/app/AtomicFile.h"
#include "core/app/ProfileLock.h"
#include "core/app/RegularFile.h"
#include "core/text/AnsiText.h"

namespace quillmox::request {

TCookieFileStore::TCookieFileStore(std::filesystem::path file, TCookieJar& jar)
    : file_(std::move(file)), jar_(jar), written_(jar.Generation()) {}

std::vector<TSkippedCookieLine> TCookieFileStore::Load() {
  std::string bytes;
  try {
    if (!app::ReadRegularFile(file_, app::kMaxProfileFileBytes, bytes)) return {};
  } catch (const std::system_error& error) {
    throw app::CannotRead(file_, error.code());
  }
  TCookieFileContents contents = ReadCookieFileText(bytes, jar_.Now(), text::FileNameToAnsi(file_.string()));
  jar_.Append(std::move(contents.Cookies));
  // What was read needs no writing back; a change to the jar does.
  written_ = jar_.Generation();
  return std::move(contents.Skipped);
}

std::vector<std::string> TCookieFileStore::Write() {
  written_ = jar_.Generation();
  std::vector<std::string> leftOut;
  const std::string text = CookieFileText(jar_.Cookies(), jar_.Now(), &leftOut);
  try {
    const app::TProfileLock lock(file_);
    app::WriteFileAtomically(file_, text, 0600);
  } catch (const std::system_error& error) {
    throw std::runtime_error("Unable to write to " + app::QuotedFileName(file_) + ": " + error.code().message());
  }
  return leftOut;
}

bool TCookieFileStore::WriteIfChanged() {
  if (jar_.Generation() == written_) return false;
  Write();
  return true;
}

}  // namespace quillmox::request
