/*
 * Supplies the ini key names of the connection settings as ANSI text. Each function converts its
 * own name on the first call and returns a reference to that stored string from then on. They
 * share no state and touch no file.
 */
#include "core/app/ConnectionConfig.h"

#include "core/text/AnsiText.h"

namespace quillmox::app {

// The names are spelt here in UTF-8 and kept as the code page 936 bytes that the file holds.
const std::string& HttpVersionKey() {
  // A local static is initialised once, even with several threads calling, and is ready for
  // callers that run during static initialisation.
  static const std::string name = text::Utf8ToAnsi("HTTP版本");
  return name;
}
const std::string& ReuseConnectionsKey() {
  static const std::string name = text::Utf8ToAnsi("复用连接");
  return name;
}

const std::string& CaFileKey() {
  static const std::string name = text::Utf8ToAnsi("CA文件");
  return name;
}
const std::string& InsecureKey() {
  static const std::string name = text::Utf8ToAnsi("不验证证书");
  return name;
}
const std::string& ClientCertificateKey() {
  static const std::string name = text::Utf8ToAnsi("客户端证书");
  return name;
}
const std::string& ClientKeyKey() {
  static const std::string name = text::Utf8ToAnsi("客户端私钥");
  return name;
}
const std::string& ConnectTimeoutKey() {
  static const std::string name = text::Utf8ToAnsi("连接时限");
  return name;
}
const std::string& ReadTimeoutKey() {
  static const std::string name = text::Utf8ToAnsi("读取时限");
  return name;
}
const std::string& MaxTimeKey() {
  static const std::string name = text::Utf8ToAnsi("总时限");
  return name;
}

}  // namespace quillmox::app
