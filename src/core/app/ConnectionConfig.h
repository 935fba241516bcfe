#pragma once
// Where the fields of the settings page's group 证书与超时 live in Config.ini (section 选项, as the
// proxy's), as ANSI text. A key that is missing holds the default: the system's store alone,
// verification on, no client certificate, the session's own time limits.
#include <string>

namespace quillmox::app {

const std::string& CaFileKey();             // CA文件: a PEM file of CA certificates
const std::string& InsecureKey();           // 不验证证书: "1" when on
const std::string& ClientCertificateKey();  // 客户端证书: PEM or PKCS#12
const std::string& ClientKeyKey();          // 客户端私钥: the PEM key when not in the certificate's file
const std::string& ConnectTimeoutKey();     // 连接时限: milliseconds
const std::string& ReadTimeoutKey();        // 读取时限: milliseconds
const std::string& MaxTimeKey();            // 总时限: milliseconds, 0 for none

}  // namespace quillmox::app
