// The certificates HTTPS sends are verified against: a CA reachable only through a hashed CA
// directory verifies, as the system's certificates of /etc/ssl/certs do; PEM text beside the
// system's store still verifies; what neither holds, or a certificate for another name, is refused;
// and one store serves the connections of the sessions made from copies of one set of options
// until its sources change.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/request/MyQQ.h"
#include "core/request/TrustStore.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"

using namespace quillmox;
namespace support = quillmox::testing;
using request::TMyQQ;
using request::TSendFailure;
using support::TLocalHttpServer;
using ::testing::StartsWith;

namespace {

// The file name a hashed CA directory gives the certificate: its subject hash, then ".0".
std::string HashedName(const std::string& pem) {
  const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                      BIO_free);
  const std::unique_ptr<X509, decltype(&X509_free)> certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr),
                                                                X509_free);
  if (!certificate) return {};
  char name[32];
  std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(certificate.get()));
  return name;
}

// A CA directory in which the test's CA is only a link named by its subject hash.
class THashedCaDirectory {
 public:
  explicit THashedCaDirectory(const support::TTestCertificates& certificates) {
    std::filesystem::create_directory(Path());
    std::filesystem::create_symlink(certificates.CaCertificate(), Path() / HashedName(certificates.CaPem()));
  }
  std::filesystem::path Path() const { return dir_ / "certs"; }

 private:
  support::TempDir dir_;
};

}  // namespace

TEST(TrustStore, ACaOnlyInAHashedDirectoryVerifiesAndTheChecksStay) {
  support::TTestCertificates certificates;
  ASSERT_FALSE(HashedName(certificates.CaPem()).empty());
  const THashedCaDirectory directory(certificates);
  TLocalHttpServer server(certificates.ServerCertificate(), certificates.ServerKey());
  TLocalHttpServer selfSigned(certificates.SelfSignedCertificate(), certificates.SelfSignedKey());
  TLocalHttpServer otherName(certificates.OtherNameCertificate(), certificates.OtherNameKey());

  request::TMyQQOptions options;
  options.TrustedCaDirectory = directory.Path().string();
  TMyQQ session(nullptr, nullptr, options);
  // Every send is a connection of its own, each verified against the one store.
  for (int send = 1; send <= 3; ++send) {
    EXPECT_THAT(session.Get(server.Url("/echo")), StartsWith("GET /echo\n")) << "send " << send;
  }
  TMyQQ sameOptions(nullptr, nullptr, options);
  EXPECT_THAT(sameOptions.Get(server.Url("/echo")), StartsWith("GET /echo\n"));

  EXPECT_EQ(session.Get(selfSigned.Url("/echo")), "");
  EXPECT_EQ(session.LastResult().Failure, TSendFailure::TlsCertificate) << session.LastResult().Reason;
  EXPECT_EQ(session.LastResult().Detail, "self-signed certificate");
  // The CA verifies the chain, the host-name check still refuses a certificate for another name.
  EXPECT_EQ(session.Get(otherName.Url("/echo")), "");
  EXPECT_EQ(session.LastResult().Failure, TSendFailure::TlsCertificate) << session.LastResult().Reason;
  EXPECT_EQ(session.LastResult().DetailCode, 0);
  EXPECT_EQ(session.LastResult().Detail, "127.0.0.1");

  // The system's directory alone does not hold the CA.
  TMyQQ systemOnly(nullptr, nullptr);
  EXPECT_EQ(systemOnly.Get(server.Url("/echo")), "");
  EXPECT_EQ(systemOnly.LastResult().Failure, TSendFailure::TlsCertificate) << systemOnly.LastResult().Reason;
  EXPECT_EQ(server.Requests().size(), 4u);
}

TEST(TrustStore, PemTextTrustsBesideTheSystemsStoreAndTextWithoutACertificateFailsTheSend) {
  support::TTestCertificates certificates;
  TLocalHttpServer server(certificates.ServerCertificate(), certificates.ServerKey());
  request::TMyQQOptions options;
  options.ExtraTrustedCaPem = certificates.CaPem();
  TMyQQ session(nullptr, nullptr, options);
  for (int send = 1; send <= 2; ++send) {
    EXPECT_THAT(session.Get(server.Url("/echo")), StartsWith("GET /echo\n")) << "send " << send;
  }
  // No store can be made of it; libcurl, given the text itself, refuses it as well.
  options.ExtraTrustedCaPem = "no certificate here";
  TMyQQ unusable(nullptr, nullptr, options);
  EXPECT_EQ(unusable.Get(server.Url("/echo")), "");
  EXPECT_FALSE(unusable.LastResult().Ok);
  EXPECT_EQ(server.Requests().size(), 2u);
}

TEST(TrustStore, AStoreIsRefusedOnlyWhenItsSourcesGiveNoCertificate) {
  support::TTestCertificates certificates;
  struct Case {
    const char* what;
    request::TTrustSources sources;
    bool builds;
  };
  const Case cases[] = {
      {"text without a certificate", {"", "", "no certificate here"}, false},
      {"a CA file that cannot be read", {"/nonexistent/ca.pem", "", ""}, false},
      {"an unreadable CA file beside PEM text, which takes its place",
       {"/nonexistent/ca.pem", "", certificates.CaPem()},
       true},
      {"a CA file", {certificates.CaCertificate().string(), "", ""}, true},
      {"a directory that does not exist, looked up only when a chain is verified",
       {"", "/nonexistent/certs", ""},
       true},
  };
  for (const Case& c : cases) {
    if (c.builds) {
      EXPECT_NO_THROW(request::TTrustStore{c.sources}) << c.what;
    } else {
      EXPECT_THROW(request::TTrustStore{c.sources}, request::ETrustStoreError) << c.what;
    }
  }
}

TEST(TrustStore, OneStoreServesCopiesOfTheOptionsUntilItsSourcesChange) {
  const request::TMyQQOptions options;
  const request::TMyQQOptions copy = options;
  ASSERT_TRUE(options.TrustStore);
  EXPECT_EQ(copy.TrustStore, options.TrustStore);
  EXPECT_NE(request::TMyQQOptions().TrustStore, options.TrustStore);

  support::TTestCertificates certificates;
  support::TempDir dir;
  const std::filesystem::path bundle = dir / "bundle.pem";
  support::WriteFileBytes(bundle, certificates.CaPem());
  request::TSharedTrustStore& shared = *options.TrustStore;
  const request::TTrustSources sources{bundle.string(), "", ""};
  const std::shared_ptr<const request::TTrustStore> first = shared.For(sources);
  EXPECT_EQ(shared.For(sources), first);
  request::TTrustSources withDirectory = sources;
  withDirectory.CaDirectory = dir.path().string();
  const std::shared_ptr<const request::TTrustStore> second = shared.For(withDirectory);
  EXPECT_NE(second, first);
  EXPECT_EQ(shared.For(withDirectory), second);
  // The bundle updated: read again.
  support::WriteFileBytes(bundle, certificates.CaPem() + support::ReadFileBytes(certificates.SelfSignedCertificate()));
  EXPECT_NE(shared.For(withDirectory), second);
}
