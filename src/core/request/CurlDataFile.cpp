#include "core/request/CurlDataFile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/app/RegularFile.h"
#include "core/text/AnsiText.h"

namespace quillmox::request {

TCurlDataFile ReadCurlDataFile(const std::string& path) {
  TCurlDataFile file;
  try {
    file.State = app::ReadRegularFile(path, kMaxCurlDataFileBytes, file.Bytes) ? TCurlDataFile::TState::Read
                                                                               : TCurlDataFile::TState::Missing;
  } catch (const app::EFileRefused& refused) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
      file.State = TCurlDataFile::TState::NotRegular;
    } else if (std::filesystem::file_size(path, error) > kMaxCurlDataFileBytes) {
      file.State = TCurlDataFile::TState::TooLarge;
    } else {
      file.State = TCurlDataFile::TState::Unreadable;
    }
    file.Reason = refused.what();
  } catch (const std::system_error& error) {
    file.State = TCurlDataFile::TState::Unreadable;
    file.Reason = text::FileNameToAnsi(error.what());
  }
  if (file.State != TCurlDataFile::TState::Read) file.Bytes.clear();
  return file;
}

std::string CurlAsciiData(std::string_view fileBytes) {
  // curl's fgets into a buffer of 256 bytes, then strchr for CR and LF and strlen, which all stop
  // at a NUL.
  constexpr std::size_t kPiece = 255;
  std::string out;
  while (!fileBytes.empty()) {
    const std::size_t lineFeed = fileBytes.substr(0, kPiece).find('\n');
    const std::size_t length = lineFeed == std::string_view::npos ? std::min(kPiece, fileBytes.size()) : lineFeed + 1;
    const std::string_view piece = fileBytes.substr(0, length);
    out.append(piece.substr(0, piece.find_first_of(std::string_view("\r\n\0", 3))));
    fileBytes.remove_prefix(length);
  }
  return out;
}

}  // namespace quillmox::request
