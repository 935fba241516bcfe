#pragma once
// Where the settings page's connection choices and its group 证书与超时 live in Config.ini
// (section 选项, as the proxy's), as ANSI text. A key that is missing holds the default: HTTP/1.1 on
// a fresh connection for every request, the system's store alone, verification on, no client
// certificate, the session's own time limits. None is written until the user chooses.
#include <string>

namespace quillmox::app {

const std::string& HttpVersionKey();        // HTTP版本: http1.1, http2 or http2-prior-knowledge
const std::string& ReuseConnectionsKey();   // 复用连接: 1 or 0
const std::string& CaFileKey();             // CA文件: a PEM file of CA certificates
const std::string& InsecureKey();           // 不验证证书: "1" when on
const std::string& ClientCertificateKey();  // 客户端证书: PEM or PKCS#12
const std::string& ClientKeyKey();          // 客户端私钥: the PEM key when not in the certificate's file
const std::string& ConnectTimeoutKey();     // 连接时限: milliseconds
const std::string& ReadTimeoutKey();        // 读取时限: milliseconds
const std::string& MaxTimeKey();            // 总时限: milliseconds, 0 for none

}  // namespace quillmox::app
