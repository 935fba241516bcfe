#include "core/request/ClientCertificate.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <climits>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/app/RegularFile.h"
#include "core/text/AnsiText.h"

namespace quillmox::request {
namespace {

struct TBioEnd {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct TPkcs12End {
  void operator()(PKCS12* p12) const { PKCS12_free(p12); }
};
using TBio = std::unique_ptr<BIO, TBioEnd>;

std::filesystem::path PathOf(const std::string& ansi) { return text::AnsiToUtf8(ansi); }
std::string Named(const std::string& ansi) { return app::QuotedFileName(PathOf(ansi)); }

std::string ReadCertificateFile(const std::string& ansiPath) {
  std::string bytes;
  try {
    if (!app::ReadRegularFile(PathOf(ansiPath), app::kMaxKeyFileBytes, bytes)) {
      throw EClientCertificateError(Named(ansiPath) + text::Gbk(" 不存在"));
    }
  } catch (const app::EFileRefused& error) {
    throw EClientCertificateError(error.what());
  } catch (const std::system_error& error) {
    throw EClientCertificateError(Named(ansiPath) + text::Gbk(" 无法读取：") + error.code().message());
  }
  return bytes;
}

TBio MemoryBio(const std::string& bytes) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw EClientCertificateError("certificate file too long");
  TBio bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  if (!bio) throw EClientCertificateError("BIO_new_mem_buf failed");
  return bio;
}

// The reason OpenSSL gave last, for failures the checks before did not foresee.
std::string OpenSslReason() {
  const unsigned long code = ERR_peek_last_error();
  const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
  ERR_clear_error();
  return reason != nullptr ? reason : "unknown error";
}

// OpenSSL's prompt for the password of an encrypted PEM key: the one given, or none.
int GivenPassword(char* buffer, int size, int /*writing*/, void* user) {
  const auto* password = static_cast<const std::string*>(user);
  if (password->empty() || password->size() > static_cast<std::size_t>(size)) return -1;
  password->copy(buffer, password->size());
  return static_cast<int>(password->size());
}

bool IsPem(std::string_view bytes) { return bytes.find("-----BEGIN ") != std::string_view::npos; }

}  // namespace

void TClientCertificate::TEnd::operator()(x509_st* certificate) const { X509_free(certificate); }
void TClientCertificate::TEnd::operator()(evp_pkey_st* key) const { EVP_PKEY_free(key); }
void TClientCertificate::TEnd::operator()(stack_st_X509* chain) const { sk_X509_pop_free(chain, X509_free); }

TClientCertificate::TClientCertificate(const TClientCertificateFiles& files) {
  const std::string bytes = ReadCertificateFile(files.Certificate);
  // Passwords go to OpenSSL as UTF-8, as the openssl command takes them from a terminal (and as
  // PKCS#12 turns them into its BMP text).
  const std::string password = text::AnsiToUtf8(files.Password);
  if (IsPem(bytes)) {
    LoadPem(files, bytes, password);
  } else {
    LoadPkcs12(files, bytes, password);
  }
}

void TClientCertificate::LoadPem(const TClientCertificateFiles& files, const std::string& bytes,
                                 const std::string& password) {
  const TBio certificates = MemoryBio(bytes);
  certificate_.reset(PEM_read_bio_X509_AUX(certificates.get(), nullptr, nullptr, nullptr));
  if (!certificate_) {
    ERR_clear_error();
    throw EClientCertificateError(Named(files.Certificate) + text::Gbk(" 中没有 PEM 格式的证书"));
  }
  chain_.reset(sk_X509_new_null());
  if (!chain_) throw EClientCertificateError("out of memory");
  while (X509* further = PEM_read_bio_X509(certificates.get(), nullptr, nullptr, nullptr)) {
    if (sk_X509_push(chain_.get(), further) == 0) {
      X509_free(further);
      throw EClientCertificateError("out of memory");
    }
  }
  ERR_clear_error();  // the end of the text
  const std::string& keyName = files.Key.empty() ? files.Certificate : files.Key;
  const std::string keyBytes = files.Key.empty() ? bytes : ReadCertificateFile(files.Key);
  // Told from the text, which reads the same whatever OpenSSL's decoders report.
  if (keyBytes.find("PRIVATE KEY-----") == std::string::npos) {
    throw EClientCertificateError(Named(keyName) + text::Gbk(" 中没有私钥"));
  }
  const bool encrypted = keyBytes.find("ENCRYPTED") != std::string::npos;
  if (encrypted && password.empty()) {
    throw EClientCertificateError(Named(keyName) + text::Gbk(" 的私钥已加密，需要密码"));
  }
  const TBio keyText = MemoryBio(keyBytes);
  key_.reset(PEM_read_bio_PrivateKey(keyText.get(), nullptr, GivenPassword, const_cast<std::string*>(&password)));
  if (!key_ && encrypted) {
    ERR_clear_error();
    throw EClientCertificateError(Named(keyName) + text::Gbk(" 的密码不对"));
  }
  if (!key_) throw EClientCertificateError(Named(keyName) + text::Gbk(" 的私钥无法读取：") + OpenSslReason());
  if (X509_check_private_key(certificate_.get(), key_.get()) != 1) {
    ERR_clear_error();
    throw EClientCertificateError(text::Gbk("私钥 ") + Named(keyName) + text::Gbk(" 与证书 ") +
                                  Named(files.Certificate) + text::Gbk(" 不符"));
  }
}

void TClientCertificate::LoadPkcs12(const TClientCertificateFiles& files, const std::string& bytes,
                                    const std::string& password) {
  const TBio der = MemoryBio(bytes);
  const std::unique_ptr<PKCS12, TPkcs12End> p12(d2i_PKCS12_bio(der.get(), nullptr));
  if (!p12) {
    ERR_clear_error();
    throw EClientCertificateError(Named(files.Certificate) + text::Gbk(" 不是 PEM 或 PKCS#12 格式的证书"));
  }
  // The MAC tells a wrong password from a damaged file. An empty password is tried both ways that
  // tools write it, as OpenSSL does.
  if (PKCS12_mac_present(p12.get()) == 1) {
    bool matches = PKCS12_verify_mac(p12.get(), password.c_str(), -1) == 1;
    if (!matches && password.empty()) matches = PKCS12_verify_mac(p12.get(), nullptr, 0) == 1;
    if (!matches) {
      ERR_clear_error();
      throw EClientCertificateError(Named(files.Certificate) + text::Gbk(" 的密码不对"));
    }
  }
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  STACK_OF(X509)* chain = nullptr;
  const bool parsed = PKCS12_parse(p12.get(), password.c_str(), &key, &certificate, &chain) == 1;
  key_.reset(key);
  certificate_.reset(certificate);
  chain_.reset(chain);
  if (!parsed) throw EClientCertificateError(Named(files.Certificate) + text::Gbk(" 无法解开：") + OpenSslReason());
  if (!certificate_) throw EClientCertificateError(Named(files.Certificate) + text::Gbk(" 中没有证书"));
  if (!key_) throw EClientCertificateError(Named(files.Certificate) + text::Gbk(" 中没有私钥"));
}

bool TClientCertificate::InstallInto(ssl_ctx_st* context) const {
  if (SSL_CTX_use_certificate(context, certificate_.get()) != 1 || SSL_CTX_use_PrivateKey(context, key_.get()) != 1) {
    return false;
  }
  for (int i = 0; chain_ && i < sk_X509_num(chain_.get()); ++i) {
    if (SSL_CTX_add1_chain_cert(context, sk_X509_value(chain_.get(), i)) != 1) return false;
  }
  return true;
}

std::shared_ptr<const TClientCertificate> TSharedClientCertificate::For(const TClientCertificateFiles& files) {
  const app::TFileStamp certificateStamp = app::StampOf(PathOf(files.Certificate));
  const app::TFileStamp keyStamp = files.Key.empty() ? app::TFileStamp{} : app::StampOf(PathOf(files.Key));
  // Loaded under the lock: sessions that start together wait for one load.
  const std::lock_guard lock(mutex_);
  if (!loaded_ || !(files == files_) || !(certificateStamp == certificateStamp_) || !(keyStamp == keyStamp_)) {
    loaded_.reset();
    loaded_ = std::make_shared<const TClientCertificate>(files);
    files_ = files;
    certificateStamp_ = certificateStamp;
    keyStamp_ = keyStamp;
  }
  return loaded_;
}

}  // namespace quillmox::request
