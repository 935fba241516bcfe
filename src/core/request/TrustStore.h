#pragma once
// The certificates that HTTPS peers are verified against, loaded once for many connections. Given
// a CA directory (Debian's libcurl sets one beside its CA file) libcurl keeps no store between
// connections and loads its whole CA file again for each, which was most of an HTTPS send's time;
// the session hands every connection one store built once instead.
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "core/app/FileStamp.h"

struct x509_store_st;  // OpenSSL's X509_STORE

namespace quillmox::request {

class TCurlEasy;

// Where trusted certificates come from, each part empty for none: a PEM file, a directory looked up
// by subject hash while a chain is verified (its files named as `openssl rehash` names them), and
// PEM text.
struct TTrustSources {
  std::string CaFile;
  std::string CaDirectory;
  std::string ExtraPem;
  bool operator==(const TTrustSources&) const = default;
};

class ETrustStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One OpenSSL store of the sources, with the verification flags libcurl gives its own (a trusted
// certificate ends a chain even when it is not self-signed; trusted issuers are tried first).
class TTrustStore {
 public:
  // Throws ETrustStoreError when the PEM text holds no certificate, or when the CA file cannot be
  // read and no PEM text is given (libcurl then refuses the connection too).
  explicit TTrustStore(const TTrustSources& sources);
  TTrustStore(const TTrustStore&) = delete;
  TTrustStore& operator=(const TTrustStore&) = delete;
  ~TTrustStore();
  x509_store_st* Handle() const { return store_; }

 private:
  x509_store_st* store_ = nullptr;
};

// The store of the sources, built on first use and kept for the sessions that share this object
// (those made from copies of one TMyQQOptions, so every run of a front end); built again when the
// sources differ or the CA file changed (another file, size or modification time), so that an
// update of the system's certificates reaches a window that stays open. Safe from any thread.
class TSharedTrustStore {
 public:
  // Throws what TTrustStore throws; nothing is kept then.
  std::shared_ptr<const TTrustStore> For(const TTrustSources& sources);

 private:
  std::mutex mutex_;
  TTrustSources sources_;
  app::TFileStamp stamp_;
  std::shared_ptr<const TTrustStore> store_;
};

// libcurl's built-in CA file and directory, as it would load them itself; empty parts when it has
// none or cannot tell.
TTrustSources CurlTrustSources(const TCurlEasy& easy);

// The handle's TLS connections verify their peers against the store instead of what libcurl would
// load for them; the store must outlive the handle's transfers. False when libcurl offers no way to
// hand it over; the handle is then unchanged.
bool UseTrustStore(TCurlEasy& easy, const TTrustStore& store);

}  // namespace quillmox::request
