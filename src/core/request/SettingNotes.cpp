#include "core/request/SettingNotes.h"

#include <filesystem>

#include "core/request/MyQQ.h"
#include "core/request/TlsSetup.h"
#include "core/text/AnsiText.h"

namespace quillmox::request {
namespace {

// A file of the settings by its name alone: the status line has no room for its folder.
std::string FileName(const std::string& ansiPath) {
  const std::size_t slash = ansiPath.rfind('/');
  return slash == std::string::npos ? ansiPath : ansiPath.substr(slash + 1);
}

std::string Limit(const char* name, std::chrono::milliseconds value) {
  return text::Gbk(name) + " " + std::to_string(value.count()) + " ms";
}

}  // namespace

std::vector<std::string> SettingNotes(const TMyQQOptions& options, const TTlsCheck* tls) {
  std::vector<std::string> notes;
  if (tls != nullptr) {
    if (tls->Insecure) {
      notes.push_back(text::Gbk("未验证证书"));
    } else {
      // A changed certificate fails with its own cause, which says as much.
      if (tls->Pinned && !tls->PinDiffers) notes.push_back(text::Gbk("证书按指纹信任"));
      if (!options.Tls.CaFile.empty()) notes.push_back(text::Gbk("CA 文件 ") + FileName(options.Tls.CaFile));
    }
    if (tls->Client) notes.push_back(text::Gbk("客户端证书 ") + FileName(options.Tls.ClientCertificate.Certificate));
  }
  if (options.ConnectTimeout != kDefaultConnectTimeout) notes.push_back(Limit("连接时限", options.ConnectTimeout));
  if (options.ReadTimeout != kDefaultReadTimeout) notes.push_back(Limit("读取时限", options.ReadTimeout));
  if (options.MaxTime.count() > 0) notes.push_back(Limit("总时限", options.MaxTime));
  return notes;
}

}  // namespace quillmox::request
