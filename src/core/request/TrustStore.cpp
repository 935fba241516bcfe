#include "core/request/TrustStore.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <climits>
#include <memory>

#include "core/request/CurlEasy.h"

namespace quillmox::request {
namespace {

struct TBioEnd {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct TInfoListEnd {
  void operator()(STACK_OF(X509_INFO) * list) const { sk_X509_INFO_pop_free(list, X509_INFO_free); }
};

// The certificates and revocation lists of PEM text into the store, as libcurl takes a CA blob:
// none at all is a failure.
void AddPem(X509_STORE* store, const std::string& pem) {
  if (pem.size() > static_cast<std::size_t>(INT_MAX)) throw ETrustStoreError("CA certificate text too long");
  const std::unique_ptr<BIO, TBioEnd> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) throw ETrustStoreError("BIO_new_mem_buf failed");
  const std::unique_ptr<STACK_OF(X509_INFO), TInfoListEnd> infos(
      PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr));
  int added = 0;
  for (int i = 0; infos && i < sk_X509_INFO_num(infos.get()); ++i) {
    const X509_INFO* info = sk_X509_INFO_value(infos.get(), i);
    if (info->x509 != nullptr) {
      if (X509_STORE_add_cert(store, info->x509) != 1) throw ETrustStoreError("cannot add a CA certificate");
      ++added;
    }
    if (info->crl != nullptr) {
      if (X509_STORE_add_crl(store, info->crl) != 1) throw ETrustStoreError("cannot add a revocation list");
      ++added;
    }
  }
  if (added == 0) throw ETrustStoreError("no CA certificate in the text given");
}

void Build(X509_STORE* store, const TTrustSources& sources) {
  if (!sources.ExtraPem.empty()) AddPem(store, sources.ExtraPem);
  if (!sources.CaFile.empty() && X509_STORE_load_file(store, sources.CaFile.c_str()) != 1 && sources.ExtraPem.empty()) {
    throw ETrustStoreError("cannot read the CA file " + sources.CaFile);
  }
  // Adds the directory's lookup only; its files are read when a chain asks for their subject.
  if (!sources.CaDirectory.empty() && X509_STORE_load_path(store, sources.CaDirectory.c_str()) != 1) {
    throw ETrustStoreError("cannot use the CA directory " + sources.CaDirectory);
  }
  X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
}

// libcurl's SSL_CTX callback: the connection's context takes the shared store (one more reference).
CURLcode InstallStore(CURL* /*easy*/, void* sslContext, void* store) {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), static_cast<X509_STORE*>(store));
  return CURLE_OK;
}

std::string InfoText(const TCurlEasy& easy, CURLINFO info) {
  const char* text = nullptr;
  if (Curl().easy_getinfo(easy.Handle(), info, &text) != CURLE_OK || text == nullptr) return {};
  return text;
}

}  // namespace

TTrustStore::TTrustStore(const TTrustSources& sources) : store_(X509_STORE_new()) {
  if (store_ == nullptr) throw ETrustStoreError("X509_STORE_new failed");
  try {
    Build(store_, sources);
  } catch (...) {
    X509_STORE_free(store_);
    ERR_clear_error();
    throw;
  }
  // A CA file skipped beside PEM text, and the end of the PEM text, leave OpenSSL errors on this
  // thread that would otherwise be read as the reason of a later failure.
  ERR_clear_error();
}

TTrustStore::~TTrustStore() { X509_STORE_free(store_); }

std::shared_ptr<const TTrustStore> TSharedTrustStore::For(const TTrustSources& sources) {
  const app::TFileStamp stamp = app::StampOf(sources.CaFile);
  // Built under the lock: sessions that start together wait for one load instead of making their own.
  const std::lock_guard lock(mutex_);
  if (!store_ || !(sources == sources_) || !(stamp == stamp_)) {
    store_ = std::make_shared<const TTrustStore>(sources);
    sources_ = sources;
    stamp_ = stamp;
  }
  return store_;
}

TTrustSources CurlTrustSources(const TCurlEasy& easy) {
  return {InfoText(easy, CURLINFO_CAINFO), InfoText(easy, CURLINFO_CAPATH), {}};
}

bool UseTrustStore(TCurlEasy& easy, const TTrustStore& store) {
  // Tried without TCurlEasy::Set, which throws: a TLS library of libcurl's without the callback
  // keeps libcurl's own loading.
  if (Curl().easy_setopt(easy.Handle(), CURLOPT_SSL_CTX_FUNCTION, InstallStore) != CURLE_OK) return false;
  easy.Set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(store.Handle()));
  // Nothing for libcurl to load itself: the callback's store takes the place of what it would.
  easy.Set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  easy.Set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  return true;
}

}  // namespace quillmox::request
