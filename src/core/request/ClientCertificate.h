#pragma once
// The certificate the client shows a server that asks for one (TLS client authentication), loaded
// from its files and checked before any connection is made: a file that cannot be read, a wrong
// password or a key of another certificate fails the send before anything goes out, in words that
// name the file.
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "core/app/FileStamp.h"
#include "core/request/TlsOptions.h"

struct ssl_ctx_st;     // OpenSSL's SSL_CTX
struct x509_st;        // X509
struct evp_pkey_st;    // EVP_PKEY
struct stack_st_X509;  // STACK_OF(X509)

namespace quillmox::request {

// What is wrong with the client certificate's files, naming the file (ANSI text).
class EClientCertificateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TClientCertificate {
 public:
  // Reads the files: PEM (the certificate, then any chain certificates; the key there or in
  // files.Key) or PKCS#12, told apart by their content. Throws EClientCertificateError.
  explicit TClientCertificate(const TClientCertificateFiles& files);
  TClientCertificate(const TClientCertificate&) = delete;
  TClientCertificate& operator=(const TClientCertificate&) = delete;
  ~TClientCertificate() = default;

  // The certificate, its key and its chain into a connection's TLS context; false when OpenSSL
  // refuses them.
  bool InstallInto(ssl_ctx_st* context) const;

 private:
  void LoadPem(const TClientCertificateFiles& files, const std::string& bytes, const std::string& password);
  void LoadPkcs12(const TClientCertificateFiles& files, const std::string& bytes, const std::string& password);

  struct TEnd {
    void operator()(x509_st* certificate) const;
    void operator()(evp_pkey_st* key) const;
    void operator()(stack_st_X509* chain) const;
  };
  std::unique_ptr<x509_st, TEnd> certificate_;
  std::unique_ptr<evp_pkey_st, TEnd> key_;
  std::unique_ptr<stack_st_X509, TEnd> chain_;
};

// The client certificate of the files, loaded on first use and kept for the sessions that share
// this object (copies of one TMyQQOptions), so that a PKCS#12 file is decrypted once for a run and
// not at every connection; loaded again when the files, a file's stamp or the password differ.
// Safe from any thread.
class TSharedClientCertificate {
 public:
  // Throws what TClientCertificate throws; nothing is kept then.
  std::shared_ptr<const TClientCertificate> For(const TClientCertificateFiles& files);

 private:
  std::mutex mutex_;
  TClientCertificateFiles files_;
  app::TFileStamp certificateStamp_;
  app::TFileStamp keyStamp_;
  std::shared_ptr<const TClientCertificate> loaded_;
};

}  // namespace quillmox::request
