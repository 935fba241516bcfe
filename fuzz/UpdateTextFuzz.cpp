// Update-information texts from a hostile server: an offered update always names one plain file
// of the program directory, never one of the program's own, however its GBK bytes decode.
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "core/text/AnsiText.h"
#include "core/update/UpdateInfo.h"

using namespace quillmox;

namespace {

void CheckStaysInTheDirectory(const std::string& name) {
  const std::filesystem::path directory = "/program/dir";
  const std::filesystem::path path = directory / text::AnsiToUtf8(name);
  FUZZ_CHECK(path.parent_path() == directory);
  FUZZ_CHECK(path.filename() != "." && path.filename() != ".." && !path.filename().empty());
  FUZZ_CHECK(text::AnsiToUtf8(name).find('\0') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (update::IsBareFileName(input)) CheckStaysInTheDirectory(input);
  const auto info = update::ParseUpdateText(input, "QMX", "2.1.0");
  if (info) {
    FUZZ_CHECK(input.find("QMX") != std::string::npos);
    FUZZ_CHECK(info->Version != "2.1.0");
    FUZZ_CHECK(update::IsBareFileName(info->FileName));
    FUZZ_CHECK(!update::IsProgramFileName(info->FileName));
    CheckStaysInTheDirectory(info->FileName);
  }
  return 0;
}
