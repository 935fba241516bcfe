#include "core/request/Multipart.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/app/AtomicFile.h"
#include "core/text/AnsiText.h"

namespace quillmox::request {
namespace {

// A field or file name inside the quotes of a part header, as browsers and curl write it (RFC 7578,
// and the HTML form encoding): its UTF-8 bytes, with only '"', CR and LF written as %22, %0D and %0A
// so that the name can neither end the quotes nor the header line.
std::string QuotedPartName(std::string_view ansi) {
  std::string out;
  for (const char c : text::AnsiToUtf8(ansi)) {
    if (c == '"') {
      out += "%22";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string UploadFileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::vector<TFormPart> FormParts(std::string_view params, std::string_view uploadPath) {
  const std::string fileName = UploadFileName(uploadPath);
  std::vector<TFormPart> parts;
  std::size_t start = 0;
  while (start <= params.size()) {
    const std::size_t end = std::min(params.find('&', start), params.size());
    const std::string_view piece = params.substr(start, end - start);
    start = end + 1;
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = piece.substr(0, equals);
    const std::string_view value = piece.substr(equals + 1);
    TFormPart part;
    part.Name = QuotedPartName(name);
    if (value.find("#files#") != std::string_view::npos) {
      part.IsFile = true;
      part.FileName = QuotedPartName(fileName);
      part.Headers = {"Content-Type: text/plain", "Content-Transfer-Encoding: binary"};
    } else {
      // The value's UTF-8 bytes as they are: current servers decode neither quoted-printable nor a
      // transfer encoding of a form part.
      part.Headers = {"Content-Type: text/plain"};
      part.Content =
          text::AnsiToUtf8(value.find("#fname#") != std::string_view::npos ? std::string_view(fileName) : value);
    }
    parts.push_back(std::move(part));
  }
  return parts;
}

bool WriteMultipartBody(const std::vector<TFormPart>& parts, std::string_view uploadPath, const std::string& boundary,
                        std::string& body, std::string& reason) {
  std::optional<std::string> fileBytes;
  body.clear();
  for (const TFormPart& part : parts) {
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + part.Name + "\"";
    if (part.IsFile) body += "; filename=\"" + part.FileName + "\"";
    body += "\r\n";
    for (const std::string& header : part.Headers) body += header + "\r\n";
    body += "\r\n";
    if (part.IsFile) {
      if (!fileBytes) {
        std::string bytes;
        const std::filesystem::path path(text::AnsiToUtf8(uploadPath));
        std::error_code error;
        if (uploadPath.empty() || !std::filesystem::is_regular_file(path, error) || !app::ReadWholeFile(path, bytes)) {
          reason = "upload file cannot be opened";
          return false;
        }
        fileBytes = std::move(bytes);
      }
      body += *fileBytes;
    } else {
      body += part.Content;
    }
    body += "\r\n";
  }
  body += "--" + boundary + "--\r\n";
  return true;
}

}  // namespace quillmox::request
