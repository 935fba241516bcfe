#pragma once
// The multipart/form-data body of an upload, made from the parameter text: the parts first, as one
// list that both the session's body and the curl command's -F options are written from.
#include <string>
#include <string_view>
#include <vector>

namespace quillmox::request {

struct TFormPart {
  std::string Name;      // as the part's Content-Disposition writes it
  bool IsFile = false;   // the upload file's bytes are the content
  std::string FileName;  // file parts: as the Content-Disposition writes it
  // The part's header lines after Content-Disposition, in order ("Content-Type: text/plain", …).
  std::vector<std::string> Headers;
  std::string Content;  // text parts: the bytes written
};

// The parts of the parameter text: split at every '&'; a piece without '=' adds nothing, otherwise
// the name is the text before the first '=' and the value the rest. A value holding "#files#" is
// the upload file (named by the last component of the path), one holding "#fname#" the file's
// name, any other value itself.
std::vector<TFormPart> FormParts(std::string_view params, std::string_view uploadPath);

// The body for the boundary, the upload file read once for all its parts. False, with the reason,
// when a file part's file cannot be read; nothing else fails.
bool WriteMultipartBody(const std::vector<TFormPart>& parts, std::string_view uploadPath, const std::string& boundary,
                        std::string& body, std::string& reason);

// The last component of an upload path.
std::string UploadFileName(std::string_view path);

}  // namespace quillmox::request
