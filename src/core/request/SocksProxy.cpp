#include "core/request/SocksProxy.h"

#include "core/request/CurlEasy.h"
#include "core/request/CurlLibrary.h"
#include "core/text/AnsiText.h"

namespace quillmox::request {

void SetSocksProxy(TCurlEasy& easy, TProxyType type, std::string server, int port, bool credentials,
                   const std::string& userName, const std::string& password) {
  // curl would take a scheme before the host for the proxy's type.
  if (const std::size_t scheme = server.find("://"); scheme != std::string::npos) server.erase(0, scheme + 3);
  easy.Set(CURLOPT_PROXY, server.c_str());
  easy.Set(CURLOPT_PROXYTYPE,
           static_cast<long>(type == TProxyType::Socks5 ? CURLPROXY_SOCKS5 : CURLPROXY_SOCKS5_HOSTNAME));
  easy.Set(CURLOPT_PROXYPORT, static_cast<long>(port));
  easy.Set(CURLOPT_SOCKS5_AUTH, static_cast<long>(CURLAUTH_BASIC));
  if (credentials) {
    easy.Set(CURLOPT_PROXYUSERNAME, userName.c_str());
    easy.Set(CURLOPT_PROXYPASSWORD, password.c_str());
  }
}

void ClassifySocksFailure(TSendResult& result, CURL* handle, const std::string& proxy, const std::string& host) {
  long code = CURLPX_OK;
  Curl().easy_getinfo(handle, CURLINFO_PROXY_ERROR, &code);
  if (code == CURLPX_RESOLVE_HOST) {
    result.Failure = TSendFailure::NameNotResolved;
    result.Detail = host;
    return;
  }
  result.Failure = TSendFailure::SocksRefused;
  result.Detail = proxy;
  result.DetailCode = code;
}

std::string SocksRefusalCause(const TSendResult& r) {
  const auto said = [&r](const char* utf8) { return text::Gbk(utf8) + " (" + r.Detail + ")"; };
  switch (r.DetailCode) {
    case CURLPX_USER_REJECTED:
      return said("SOCKS5 代理拒绝：代理用户名或密码不对");
    case CURLPX_NO_AUTH:
      return said("SOCKS5 代理要求用户名和密码");
    case CURLPX_REPLY_CONNECTION_REFUSED:
      return said("SOCKS5 代理连接目标时被拒绝");
    case CURLPX_REPLY_HOST_UNREACHABLE:
      return said("SOCKS5 代理到不了目标主机");
    case CURLPX_REPLY_NETWORK_UNREACHABLE:
      return said("SOCKS5 代理到不了目标网络");
    case CURLPX_REPLY_NOT_ALLOWED:
      return said("SOCKS5 代理不允许这个连接");
    case CURLPX_REPLY_TTL_EXPIRED:
      return said("SOCKS5 代理连接目标超时");
    case CURLPX_REPLY_GENERAL_SERVER_FAILURE:
      // What microsocks and others also answer for a name they cannot resolve.
      return said("SOCKS5 代理连不上目标（目标拒绝、不可达或域名无法解析）");
    case CURLPX_BAD_VERSION:
      return said("代理服务器不是 SOCKS5 代理");
    case CURLPX_LONG_HOSTNAME:
      return said("主机名超过 SOCKS5 的 255 字节上限");
    case CURLPX_LONG_USER:
    case CURLPX_LONG_PASSWD:
      return said("代理用户名或密码超过 SOCKS5 的 255 字节上限");
    case CURLPX_CLOSED:
    case CURLPX_RECV_ADDRESS:
    case CURLPX_RECV_AUTH:
    case CURLPX_RECV_CONNECT:
    case CURLPX_RECV_REQACK:
    case CURLPX_SEND_AUTH:
    case CURLPX_SEND_CONNECT:
    case CURLPX_SEND_REQUEST:
      return said("SOCKS5 代理中断了连接");
    default:
      return said("SOCKS5 代理失败") + text::Gbk("：") + r.Reason;
  }
}

}  // namespace quillmox::request
