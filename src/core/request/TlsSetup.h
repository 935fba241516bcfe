#pragma once
// What one HTTPS exchange checks its server with, and what the check found: the store of trusted
// certificates (the system's, the CA file of the settings), the certificate trusted by hand for the
// host and port, or no check at all; and the client certificate it shows. The session sets a
// handle up through SetUpTls and reads the outcome after the transfer.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/request/PeerCertificate.h"
#include "core/request/SendResult.h"

namespace quillmox::request {

class TClientCertificate;
class TCurlEasy;
class TTrustStore;
struct TMyQQOptions;
struct TUrl;

// A file of the settings that cannot be used (the CA file, the certificates trusted by hand, the
// client certificate): the exchange fails before it connects. Failure(): TrustFile or
// ClientCertificate; what(): what is wrong, naming the file (ANSI text).
class ETlsSettingsError : public std::runtime_error {
 public:
  ETlsSettingsError(TSendFailure failure, const std::string& detail) : std::runtime_error(detail), failure_(failure) {}
  TSendFailure Failure() const { return failure_; }

 private:
  TSendFailure failure_;
};

// One exchange's check. A connection's TLS context holds a reference to it for as long as the
// context lives, since a connection kept for reuse outlives the exchange that made it.
struct TTlsCheck : std::enable_shared_from_this<TTlsCheck> {
  std::string HostPort;  // HostPortKey of the target
  bool Insecure = false;
  std::shared_ptr<const TTrustStore> Store;  // none: libcurl loads its own, or nothing is verified
  std::optional<std::string> Pinned;         // the fingerprint trusted by hand for HostPort
  std::shared_ptr<const TClientCertificate> Client;
  // What the handshake found.
  std::optional<TPeerCertificate> Shown;  // the server's own certificate
  bool PinDiffers = false;                // it is not the one trusted by hand
};

// Sets up the handle's TLS for the target as the options say and returns the check, which must
// outlive the transfer. Throws ETlsSettingsError; libcurl's own options are left to the session.
std::shared_ptr<TTlsCheck> SetUpTls(TCurlEasy& easy, const TMyQQOptions& options, const TUrl& target);

// A failed exchange in the terms of the check: a refused certificate names the one shown (a
// certificate that differs from the one trusted by hand fails as CertificateChanged), and a server
// that asked for a client certificate, or refused the one shown, says so.
void ExplainTlsFailure(TSendResult& failed, const TTlsCheck& check, std::string_view curlErrorText);

// The certificate the server at the target shows, whoever signed it: what trusting it by hand keeps.
// Connects (within the options' connect time-out) and shakes hands; sends no request. Throws
// std::runtime_error (ANSI text) when no handshake came about.
TPeerCertificate ShownCertificate(const TUrl& target, const TMyQQOptions& options);

}  // namespace quillmox::request
