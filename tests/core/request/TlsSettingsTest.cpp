// The user's HTTPS settings against openssl s_server, a TLS peer of another make than the
// program's: a CA file of the test's own, a certificate trusted by its fingerprint (refused first,
// accepted then for its host and port only, and refused once it changes), no verification at all,
// and client certificates in PEM and PKCS#12 for a server that demands one. Each setting that is not
// the default is named on the status line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/request/KnownCertificates.h"
#include "core/request/MyQQ.h"
#include "core/request/SendReport.h"
#include "core/text/AnsiText.h"
#include "support/LocalHttpServer.h"
#include "support/OpenSslServer.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TestClientCertificates.h"

using namespace quillmox;
namespace support = quillmox::testing;
using request::TMyQQ;
using request::TSendFailure;
using support::TOpenSslServer;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// The page s_server -www answers every request with.
constexpr const char* kStatusPage = "<HTML><BODY";

// The status text is ANSI and the expected texts in this source are UTF-8, so it is converted
// before they are compared.
std::string StatusLine(const TMyQQ& session) { return text::AnsiToUtf8(request::StatusText(session.LastResult())); }

// The fingerprint as the openssl command computes it.
std::string Sha256Of(const std::filesystem::path& certificate) {
  // The quotes keep a path with spaces as one argument of the shell that popen starts.
  const std::string command = "openssl x509 -noout -fingerprint -sha256 -in '" + certificate.string() + "'";
  // The pointer closes the pipe with pclose on every way out, and does not call it when popen
  // returned null.
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), pclose);
  char line[256] = {};
  // An empty result means the command could not be started or printed nothing.
  if (!pipe || std::fgets(line, sizeof line, pipe.get()) == nullptr) return {};
  std::string text(line);
  // Keeps what follows the "=", so "Fingerprint=AB:CD" gives "AB:CD". Without a "=" find returns
  // npos, adding 1 wraps to 0, and the whole line is kept.
  text = text.substr(text.find('=') + 1);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Paths in the TLS options are ANSI strings, so the UTF-8 path is converted first.
std::string A(const std::filesystem::path& path) { return text::Utf8ToAnsi(path.string()); }

std::string Port(const TOpenSslServer& server) { return std::to_string(server.Port()); }

}  // namespace

// GoogleTest makes a new fixture object for each test, so no test sees a fingerprint that another
// one trusted.
class TlsSettings : public ::testing::Test {
 protected:
  support::TTestCertificates certificates_;
  support::TempDir dir_;
  // Initialised from dir_, so it has to be declared after it. The fixture only names the file;
  // TrustCertificate is what the tests use to add entries.
  std::filesystem::path known_ = dir_ / "KnownCerts.txt";

  // Points every session at the test's own list of known certificates, so the outcome does not
  // depend on certificates trusted elsewhere on the machine.
  request::TMyQQOptions Options() const {
    request::TMyQQOptions options;
    options.Tls.KnownCertificatesFile = known_;
    return options;
  }
  // With the default port 0 two such servers can run side by side, each reporting its own through
  // Port(). The empty third path means that no client certificate is demanded.
  TOpenSslServer SelfSigned(int port = 0) const {
    return TOpenSslServer({certificates_.SelfSignedCertificate(), certificates_.SelfSignedKey(), {}}, port);
  }
};

TEST_F(TlsSettings, ACaFileOfTheUsersTrustsItsServersBesideTheSystemsStore) {
  const TOpenSslServer server({certificates_.ServerCertificate(), certificates_.ServerKey(), {}});
  // The first session has no CA file and must refuse the server, which shows that the CA file
  // alone makes the second one accept it.
  TMyQQ system(nullptr, nullptr, Options());
  EXPECT_EQ(system.Get(server.Url("/")), "");
  EXPECT_EQ(system.LastResult().Failure, TSendFailure::TlsCertificate) << system.LastResult().Reason;
  EXPECT_THAT(StatusLine(system), StartsWith("GET 失败：证书验证失败：签发机构不受信任"));

  request::TMyQQOptions options = Options();
  options.Tls.CaFile = A(certificates_.CaCertificate());
  TMyQQ trusting(nullptr, nullptr, options);
  EXPECT_THAT(trusting.Get(server.Url("/")), StartsWith(kStatusPage)) << trusting.LastResult().Reason;
  EXPECT_THAT(StatusLine(trusting), EndsWith(" · CA 文件 ca.pem"));
  // The system's certificates still count: a server of none of them is refused as before.
  const TOpenSslServer selfSigned = SelfSigned();
  // Adding a CA must not turn verification off: a self-signed certificate is still refused by the
  // same session.
  EXPECT_EQ(trusting.Get(selfSigned.Url("/")), "");
  EXPECT_EQ(trusting.LastResult().Failure, TSendFailure::TlsCertificate);
}

TEST_F(TlsSettings, ACaFileThatCannotBeUsedFailsTheSendNamingItAndNothingGoesOut) {
  support::TLocalHttpServer server(certificates_.ServerCertificate(), certificates_.ServerKey());
  // This file exists and can be read but holds no PEM block, which must give another cause than a
  // missing file.
  support::WriteFileBytes(dir_ / "ca.der", "\x30\x82\x01\x0a not PEM at all");
  std::filesystem::create_directory(dir_ / "folder.pem");
  struct Case {
    std::filesystem::path file;
    std::string cause;
  };
  // Three ways to be unusable: absent, without a certificate, and a directory in place of a file.
  // The paths appear in full because the cause has to name the file.
  const Case cases[] = {
      {dir_ / "missing.pem", "CA 文件 \"" + (dir_ / "missing.pem").string() + "\" 不存在，未发送"},
      {dir_ / "ca.der", "CA 文件 \"" + (dir_ / "ca.der").string() + "\" 中没有 PEM 格式的证书，未发送"},
      {dir_ / "folder.pem", "CA 文件 \"" + (dir_ / "folder.pem").string() + "\" is not a regular file，未发送"},
  };
  for (const Case& c : cases) {
    request::TMyQQOptions options = Options();
    options.Tls.CaFile = A(c.file);
    TMyQQ session(nullptr, nullptr, options);
    EXPECT_EQ(session.Get(server.Url("/echo")), "") << c.file;
    EXPECT_EQ(session.LastResult().Failure, TSendFailure::TrustFile) << c.file;
    // The whole line is compared, so nothing may follow the cause, not even an elapsed time.
    EXPECT_EQ(StatusLine(session), "GET 失败：" + c.cause) << c.file;
  }
  // Looked at once after all the cases: a single request from any of them would fail the test.
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(TlsSettings, ACertificateTrustedByItsFingerprintIsAcceptedForItsHostAndPortOnly) {
  const TOpenSslServer server = SelfSigned();
  TMyQQ session(nullptr, nullptr, Options());
  EXPECT_EQ(session.Get(server.Url("/")), "");
  const request::TSendResult& refused = session.LastResult();
  // An ASSERT, because the steps below trust the certificate carried by this failure and mean
  // nothing without it.
  ASSERT_EQ(refused.Failure, TSendFailure::TlsCertificate) << refused.Reason;
  EXPECT_EQ(refused.Certificate.HostPort, "127.0.0.1:" + Port(server));
  // Compared with what the openssl command prints, so the letter case and the colons must agree as
  // well as the digest.
  EXPECT_EQ(refused.Certificate.Sha256, Sha256Of(certificates_.SelfSignedCertificate()));
  EXPECT_EQ(refused.Certificate.Subject, "CN=127.0.0.1");

  // The entry is written while the session is alive, and that session's next send must honour it
  // without being made again.
  request::TrustCertificate(known_, refused.Certificate);
  EXPECT_THAT(session.Get(server.Url("/")), StartsWith(kStatusPage)) << session.LastResult().Reason;
  EXPECT_THAT(StatusLine(session), EndsWith(" 字节 · 证书按指纹信任"));
  // A send that was accepted carries no certificate to trust; only a refusal offers one.
  EXPECT_TRUE(session.LastResult().Certificate.Sha256.empty());

  // The same certificate on another port, or under another name of the same host, is not trusted.
  const TOpenSslServer elsewhere = SelfSigned();
  // The certificate is the same and only the port differs, so the fingerprint by itself is not
  // enough to be accepted.
  EXPECT_EQ(session.Get(elsewhere.Url("/")), "");
  EXPECT_EQ(session.LastResult().Failure, TSendFailure::TlsCertificate);
  // Same server and port, but the host is spelled localhost, while the entry was made for
  // 127.0.0.1.
  EXPECT_EQ(session.Get("https://localhost:" + Port(server) + "/"), "");
  EXPECT_EQ(session.LastResult().Failure, TSendFailure::TlsCertificate);
}

TEST_F(TlsSettings, ATrustedCertificateStandsForTheHostNameToo) {
  // A certificate of the test's CA for elsewhere.test only: trusted by hand for 127.0.0.1 it is taken.
  const TOpenSslServer server({certificates_.OtherNameCertificate(), certificates_.OtherNameKey(), {}});
  request::TMyQQOptions options = Options();
  // With the CA file the chain verifies, so the name is the one thing left to refuse.
  options.Tls.CaFile = A(certificates_.CaCertificate());
  TMyQQ session(nullptr, nullptr, options);
  EXPECT_EQ(session.Get(server.Url("/")), "");
  ASSERT_EQ(session.LastResult().Failure, TSendFailure::TlsCertificate);
  EXPECT_EQ(session.LastResult().DetailCode, 0);  // the host name check refused it
  // After this the pinned fingerprint has to outweigh the name mismatch, not just an unknown
  // issuer.
  request::TrustCertificate(known_, session.LastResult().Certificate);
  EXPECT_THAT(session.Get(server.Url("/")), StartsWith(kStatusPage)) << session.LastResult().Reason;
}

TEST_F(TlsSettings, ACertificateThatChangedIsRefusedSayingSoWhoeverSignedIt) {
  // Declared outside the block so that the second server can take over the port once the first one
  // is gone.
  int port = 0;
  {
    // Must be destroyed at the end of the block, or its port would still be taken when the next
    // server starts.
    const TOpenSslServer before = SelfSigned();
    port = before.Port();
    TMyQQ session(nullptr, nullptr, Options());
    // This send is expected to be refused; its answer is ignored because only the certificate left
    // in the last result is needed.
    session.Get(before.Url("/"));
    request::TrustCertificate(known_, session.LastResult().Certificate);
  }
  // The same host and port now show a certificate the CA file would verify: still refused.
  const TOpenSslServer after({certificates_.ServerCertificate(), certificates_.ServerKey(), {}}, port);
  request::TMyQQOptions options = Options();
  // Makes the new certificate one that would pass ordinary verification, so the refusal can only
  // come from the entry stored for this host and port.
  options.Tls.CaFile = A(certificates_.CaCertificate());
  TMyQQ session(nullptr, nullptr, options);
  EXPECT_EQ(session.Get(after.Url("/")), "");
  const request::TSendResult& result = session.LastResult();
  EXPECT_EQ(result.Failure, TSendFailure::CertificateChanged) << result.Reason;
  // The result carries the new certificate, not the trusted one, so a user can compare it and
  // decide to trust it.
  EXPECT_EQ(result.Certificate.Sha256, Sha256Of(certificates_.ServerCertificate()));
  EXPECT_THAT(StatusLine(session), StartsWith("GET 失败：证书已变更：127.0.0.1:" + std::to_string(port) +
                                              " 出示的证书不是已信任的那一张，未发送 · "));
  EXPECT_THAT(StatusLine(session), EndsWith(" · CA 文件 ca.pem"));
}

TEST_F(TlsSettings, WithoutVerificationAnyCertificateIsTakenAndEverySendSaysSo) {
  const TOpenSslServer server = SelfSigned();
  request::TMyQQOptions options = Options();
  options.Tls.Insecure = true;
  TMyQQ session(nullptr, nullptr, options);
  // Two sends through one session show that the warning is repeated and not given only the first
  // time.
  for (int send = 0; send < 2; ++send) {
    EXPECT_THAT(session.Get(server.Url("/")), StartsWith(kStatusPage)) << session.LastResult().Reason;
    EXPECT_THAT(StatusLine(session), EndsWith(" 字节 · 未验证证书"));
  }
  // Plain http has no certificate to verify, and says nothing of it.
  support::TLocalHttpServer plain;
  // The same session with Insecure still set is used, so the missing note comes from the plain
  // http address and not from other options.
  EXPECT_THAT(session.Get(plain.Url("/echo")), StartsWith("GET /echo"));
  EXPECT_THAT(StatusLine(session), EndsWith(" 字节"));
  // The default verifies: the same server is refused, and the line names no setting.
  TMyQQ verifying(nullptr, nullptr, Options());
  EXPECT_EQ(verifying.Get(server.Url("/")), "");
  // A refused send ends with its elapsed time when there are no notes, so " ms" as the ending
  // shows that no setting was added.
  EXPECT_THAT(StatusLine(verifying), EndsWith(" ms"));
  EXPECT_TRUE(verifying.LastResult().Notes.empty());
}

// Base members are built first, so certificates_ is ready when client_ and server_ are made from
// it. Each test gets a demanding server of its own.
class ClientCertificates : public TlsSettings {
 protected:
  support::TTestClientCertificates client_{certificates_};
  // Demands a certificate of the test CA's.
  TOpenSslServer server_{{certificates_.ServerCertificate(), certificates_.ServerKey(), certificates_.CaCertificate()}};

  // The CA file is set for every session here, so the server's certificate passes and the outcome
  // depends on the client files alone.
  TMyQQ Session(request::TClientCertificateFiles files) const {
    request::TMyQQOptions options = Options();
    options.Tls.CaFile = A(certificates_.CaCertificate());
    options.Tls.ClientCertificate = std::move(files);
    return TMyQQ(nullptr, nullptr, options);
  }
};

TEST_F(ClientCertificates, PemAndPkcs12AreShownToAServerThatDemandsOne) {
  struct Case {
    const char* what;
    request::TClientCertificateFiles files;
    std::string shown;
  };
  const std::string password = support::TTestClientCertificates::Password();
  // The shown name is that of the certificate file without its directory; neither a separate key
  // file nor the password may appear on the line.
  const Case cases[] = {
      {"PEM, key apart", {A(client_.Certificate()), A(client_.Key()), ""}, "client.pem"},
      {"PEM, encrypted key", {A(client_.Certificate()), A(client_.EncryptedKey()), password}, "client.pem"},
      {"PKCS#12", {A(client_.Pkcs12()), "", password}, "client.p12"},
  };
  for (const Case& c : cases) {
    TMyQQ session = Session(c.files);
    EXPECT_THAT(session.Get(server_.Url("/")), StartsWith(kStatusPage))
        << c.what << ": " << session.LastResult().Reason;
    EXPECT_THAT(StatusLine(session), EndsWith(" · CA 文件 ca.pem · 客户端证书 " + c.shown)) << c.what;
  }
  // Without one the server refuses, and the line says what it wanted.
  TMyQQ none = Session({});
  EXPECT_EQ(none.Get(server_.Url("/")), "");
  EXPECT_EQ(none.LastResult().Failure, TSendFailure::ClientCertRefused) << none.LastResult().Reason;
  EXPECT_THAT(StatusLine(none), StartsWith("GET 失败：服务器要求客户端证书 (127.0.0.1:" + Port(server_) + ") · "));
  // A certificate the server's CA did not sign.
  TMyQQ stranger = Session({A(certificates_.SelfSignedCertificate()), A(certificates_.SelfSignedKey()), ""});
  EXPECT_EQ(stranger.Get(server_.Url("/")), "");
  EXPECT_EQ(stranger.LastResult().Failure, TSendFailure::ClientCertRefused) << stranger.LastResult().Reason;
  EXPECT_THAT(StatusLine(stranger), StartsWith("GET 失败：服务器拒绝了客户端证书 (127.0.0.1:" + Port(server_) + ")"));
}

TEST_F(ClientCertificates, FilesThatCannotBeUsedFailTheSendNamingThemBeforeItConnects) {
  support::TLocalHttpServer server(certificates_.ServerCertificate(), certificates_.ServerKey());
  support::WriteFileBytes(dir_ / "garbage.p12", "neither PEM nor PKCS#12");
  const std::string password = support::TTestClientCertificates::Password();
  // Quotes a path the way the causes do.
  const auto named = [](const std::filesystem::path& file) { return "\"" + file.string() + "\""; };
  struct Case {
    request::TClientCertificateFiles files;
    std::string cause;
  };
  // Each row spoils one thing. A wrong and an empty password read the same for PKCS#12, but an
  // encrypted PEM key tells them apart. With no key path the key is looked for in the
  // certificate's own file, so that file is the one named.
  const Case cases[] = {
      {{A(client_.Pkcs12()), "", "wrong"}, named(client_.Pkcs12()) + " 的密码不对"},
      {{A(client_.Pkcs12()), "", ""}, named(client_.Pkcs12()) + " 的密码不对"},
      {{A(client_.Certificate()), A(client_.EncryptedKey()), "wrong"}, named(client_.EncryptedKey()) + " 的密码不对"},
      {{A(client_.Certificate()), A(client_.EncryptedKey()), ""},
       named(client_.EncryptedKey()) + " 的私钥已加密，需要密码"},
      {{A(client_.Certificate()), "", ""}, named(client_.Certificate()) + " 中没有私钥"},
      {{A(client_.Certificate()), A(certificates_.ServerKey()), ""},
       "私钥 " + named(certificates_.ServerKey()) + " 与证书 " + named(client_.Certificate()) + " 不符"},
      {{A(dir_ / "missing.p12"), "", ""}, named(dir_ / "missing.p12") + " 不存在"},
      {{A(dir_ / "garbage.p12"), "", ""}, named(dir_ / "garbage.p12") + " 不是 PEM 或 PKCS#12 格式的证书"},
  };
  for (const Case& c : cases) {
    TMyQQ session = Session(c.files);
    EXPECT_EQ(session.Get(server.Url("/echo")), "") << c.cause;
    EXPECT_EQ(session.LastResult().Failure, TSendFailure::ClientCertificate) << c.cause;
    EXPECT_EQ(StatusLine(session), "GET 失败：客户端证书不可用：" + c.cause + "，未发送");
  }
  // The server is up and would have recorded a request, so an empty list shows that the files were
  // checked before anything was sent.
  EXPECT_TRUE(server.Requests().empty());
}
