#include "core/request/TlsSetup.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <climits>
#include <system_error>

#include "core/app/RegularFile.h"
#include "core/request/ClientCertificate.h"
#include "core/request/CurlEasy.h"
#include "core/request/KnownCertificates.h"
#include "core/request/MyQQ.h"
#include "core/request/TrustStore.h"
#include "core/request/Url.h"
#include "core/text/AnsiText.h"
#include "core/text/Hex.h"

namespace quillmox::request {
namespace {

struct TBioEnd {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using TBio = std::unique_ptr<BIO, TBioEnd>;

// The check a TLS context holds, freed with the context.
void FreeHeldCheck(void* /*context*/, void* held, CRYPTO_EX_DATA* /*data*/, int /*index*/, long /*argl*/,
                   void* /*argp*/) {
  delete static_cast<std::shared_ptr<TTlsCheck>*>(held);
}

int HeldCheckIndex() {
  // One index of OpenSSL's for the process, as OpenSSL hands them out; made once, never changed.
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, FreeHeldCheck);
  return index;
}

std::string Sha256Of(X509* certificate) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1) return {};
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    if (i > 0) text += ':';
    text::AppendUpperHex(text, digest[i]);
  }
  return text;
}

std::string SubjectOf(X509* certificate) {
  const TBio bio(BIO_new(BIO_s_mem()));
  if (!bio) return {};
  // UTF-8 as it stands, not escaped, for the conversion to ANSI text.
  if (X509_NAME_print_ex(bio.get(), X509_get_subject_name(certificate), 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) <
      0) {
    return {};
  }
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  const std::string utf8(data, size > 0 ? static_cast<std::size_t>(size) : 0);
  std::string ansi = text::Utf8ToAnsi(utf8);
  return ansi.empty() ? utf8 : ansi;
}

// OpenSSL's verification of the server's chain, in the check's terms: a certificate trusted by
// hand stands for the chain and for the host name (the session then turns curl's name check off);
// any other certificate of that host and port is refused, whoever signed it.
int VerifyPeer(X509_STORE_CTX* store, void* user) {
  auto* check = static_cast<TTlsCheck*>(user);
  try {
    X509* shown = X509_STORE_CTX_get0_cert(store);
    if (shown == nullptr) {
      X509_STORE_CTX_set_error(store, X509_V_ERR_UNSPECIFIED);
      return 0;
    }
    check->Shown = TPeerCertificate{check->HostPort, Sha256Of(shown), SubjectOf(shown)};
    if (check->Insecure) {
      X509_STORE_CTX_set_error(store, X509_V_OK);
      return 1;
    }
    if (check->Pinned) {
      if (!check->Shown->Sha256.empty() && *check->Pinned == check->Shown->Sha256) {
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
      }
      check->PinDiffers = true;
      X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
      return 0;
    }
  } catch (...) {
    X509_STORE_CTX_set_error(store, X509_V_ERR_OUT_OF_MEM);
    return 0;
  }
  return X509_verify_cert(store);
}

// libcurl's SSL_CTX callback: the context takes the check's store, verifier and client certificate.
CURLcode ConfigureContext(CURL* /*easy*/, void* sslContext, void* user) {
  auto* context = static_cast<SSL_CTX*>(sslContext);
  auto* check = static_cast<TTlsCheck*>(user);
  try {
    auto held = std::make_unique<std::shared_ptr<TTlsCheck>>(check->shared_from_this());
    if (SSL_CTX_set_ex_data(context, HeldCheckIndex(), held.get()) != 1) return CURLE_OUT_OF_MEMORY;
    static_cast<void>(held.release());  // the context's now, freed with it
  } catch (...) {
    return CURLE_OUT_OF_MEMORY;
  }
  if (check->Store) SSL_CTX_set1_cert_store(context, check->Store->Handle());
  SSL_CTX_set_cert_verify_callback(context, VerifyPeer, check);
  if (check->Client && !check->Client->InstallInto(context)) return CURLE_SSL_CERTPROBLEM;
  return CURLE_OK;
}

// The CA file of the settings as PEM text, checked to hold a certificate.
std::string UserCaPem(const std::string& ansiPath) {
  const std::filesystem::path path(text::AnsiToUtf8(ansiPath));
  const std::string named = text::Gbk("CA 文件 ") + app::QuotedFileName(path);
  std::string bytes;
  try {
    if (!app::ReadRegularFile(path, app::kMaxKeyFileBytes, bytes)) {
      throw ETlsSettingsError(TSendFailure::TrustFile, named + text::Gbk(" 不存在"));
    }
  } catch (const app::EFileRefused& error) {
    throw ETlsSettingsError(TSendFailure::TrustFile, text::Gbk("CA 文件 ") + error.what());
  } catch (const std::system_error& error) {
    throw ETlsSettingsError(TSendFailure::TrustFile, named + text::Gbk(" 无法读取：") + error.code().message());
  }
  bool holdsCertificate = false;
  if (bytes.size() <= static_cast<std::size_t>(INT_MAX)) {
    const TBio bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    if (X509* certificate = bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr) {
      X509_free(certificate);
      holdsCertificate = true;
    }
  }
  ERR_clear_error();
  if (!holdsCertificate) throw ETlsSettingsError(TSendFailure::TrustFile, named + text::Gbk(" 中没有 PEM 格式的证书"));
  return "\n" + bytes + "\n";
}

// The trusted certificates of the exchange: libcurl's own sources, the tests' extra ones and the
// settings' CA file. None when they cannot be built or handed over: libcurl then loads the same
// sources itself.
void SetTrustedCertificates(TCurlEasy& easy, const TMyQQOptions& options, TTlsCheck& check, bool contextHandedOver) {
  TTrustSources sources = CurlTrustSources(easy);
  if (!options.TrustedCaDirectory.empty()) sources.CaDirectory = options.TrustedCaDirectory;
  sources.ExtraPem = options.ExtraTrustedCaPem;
  if (!options.Tls.CaFile.empty()) sources.ExtraPem += UserCaPem(options.Tls.CaFile);
  try {
    if (contextHandedOver && options.TrustStore) check.Store = options.TrustStore->For(sources);
  } catch (const ETrustStoreError&) {
    // libcurl reads the same sources below and reports what it cannot use in its own words.
  }
  if (check.Store) {
    // Nothing for libcurl to load itself: the callback's store takes the place of what it would.
    easy.Set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    easy.Set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    return;
  }
  if (!options.TrustedCaDirectory.empty()) easy.Set(CURLOPT_CAPATH, options.TrustedCaDirectory.c_str());
  if (!sources.ExtraPem.empty()) {
    curl_blob blob{sources.ExtraPem.data(), sources.ExtraPem.size(), CURL_BLOB_COPY};
    easy.Set(CURLOPT_CAINFO_BLOB, &blob);
  }
}

bool Holds(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

std::shared_ptr<TTlsCheck> SetUpTls(TCurlEasy& easy, const TMyQQOptions& options, const TUrl& target) {
  auto check = std::make_shared<TTlsCheck>();
  const TTlsOptions& tls = options.Tls;
  check->HostPort = HostPortKey(target.Host, target.Port);
  check->Insecure = tls.Insecure;
  if (!tls.ClientCertificate.Certificate.empty()) {
    try {
      check->Client = options.ClientCertificates ? options.ClientCertificates->For(tls.ClientCertificate)
                                                 : std::make_shared<const TClientCertificate>(tls.ClientCertificate);
    } catch (const EClientCertificateError& error) {
      throw ETlsSettingsError(TSendFailure::ClientCertificate, error.what());
    }
  }
  if (!tls.Insecure && !tls.KnownCertificatesFile.empty()) {
    try {
      check->Pinned = TrustedFingerprint(tls.KnownCertificatesFile, check->HostPort);
    } catch (const EKnownCertificatesError& error) {
      throw ETlsSettingsError(TSendFailure::TrustFile, text::Gbk("已信任证书列表 ") + error.what());
    }
  }
  // Tried without TCurlEasy::Set, which throws: a TLS library of libcurl's without the callback
  // keeps libcurl's own loading and verification.
  const bool handedOver = Curl().easy_setopt(easy.Handle(), CURLOPT_SSL_CTX_FUNCTION, ConfigureContext) == CURLE_OK;
  if (handedOver) easy.Set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(check.get()));
  if (tls.Insecure) {
    easy.Set(CURLOPT_SSL_VERIFYPEER, 0L);
    easy.Set(CURLOPT_SSL_VERIFYHOST, 0L);
    // Nothing is verified, so nothing is loaded to verify with.
    easy.Set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    easy.Set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  } else {
    SetTrustedCertificates(easy, options, *check, handedOver);
  }
  if (!handedOver) {
    if (check->Client) {
      throw ETlsSettingsError(TSendFailure::ClientCertificate,
                              text::Gbk("libcurl 所用的 TLS 库不能这样使用客户端证书"));
    }
    // Without the verifier a certificate trusted by hand cannot be told from another: the
    // server's certificate is verified as for any host.
    check->Pinned.reset();
  } else if (check->Pinned) {
    // The certificate trusted by hand stands for the host name too; VerifyPeer refuses any other.
    easy.Set(CURLOPT_SSL_VERIFYHOST, 0L);
  }
  return check;
}

void ExplainTlsFailure(TSendResult& failed, const TTlsCheck& check, std::string_view curlErrorText) {
  if (check.PinDiffers && check.Shown) {
    failed.Failure = TSendFailure::CertificateChanged;
    failed.Detail = check.HostPort;
    failed.DetailCode = 0;
    failed.Certificate = *check.Shown;
    return;
  }
  if (failed.Failure == TSendFailure::TlsCertificate) {
    if (check.Shown) failed.Certificate = *check.Shown;
    return;
  }
  // The server's TLS alerts about the client's certificate, as OpenSSL names them.
  if (Holds(curlErrorText, "alert certificate required")) {
    failed.Failure = TSendFailure::ClientCertRefused;
    failed.Detail = check.HostPort;
    failed.DetailCode = 0;
  } else if (check.Client &&
             (Holds(curlErrorText, "alert bad certificate") || Holds(curlErrorText, "alert unknown ca") ||
              Holds(curlErrorText, "alert certificate unknown") ||
              Holds(curlErrorText, "alert unsupported certificate") ||
              Holds(curlErrorText, "alert certificate expired") || Holds(curlErrorText, "alert access denied"))) {
    failed.Failure = TSendFailure::ClientCertRefused;
    failed.Detail = check.HostPort;
    failed.DetailCode = 1;
  }
}

TPeerCertificate ShownCertificate(const TUrl& target, const TMyQQOptions& options) {
  TMyQQOptions looking = options;
  // Every certificate is looked at, none refused; a client certificate comes after the server's.
  looking.Tls.Insecure = true;
  looking.Tls.ClientCertificate = {};
  TCurlEasy easy;
  char errorText[CURL_ERROR_SIZE] = {};
  easy.Set(CURLOPT_NOSIGNAL, 1L);
  easy.Set(CURLOPT_ERRORBUFFER, errorText);
  easy.Set(CURLOPT_PROTOCOLS_STR, "https");
  easy.Set(CURLOPT_CONNECT_ONLY, 1L);
  easy.Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.ConnectTimeout.count()));
  easy.Set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  easy.Set(CURLOPT_PROXY, "");  // the server itself, not a proxy from the environment
  easy.Set(CURLOPT_URL, ("https://" + target.Authority() + "/").c_str());
  const std::shared_ptr<TTlsCheck> check = SetUpTls(easy, looking, target);
  const CURLcode code = easy.Perform();
  if (!check->Shown) {
    throw std::runtime_error("no TLS handshake with " + check->HostPort + ": " +
                             (errorText[0] != '\0' ? std::string(errorText) : Curl().easy_strerror(code)));
  }
  return *check->Shown;
}

}  // namespace quillmox::request
