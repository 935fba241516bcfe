// The file of certificates trusted by hand: its keys and fingerprints as typed and as written, and
// how a change keeps every other line of the file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "core/request/KnownCertificates.h"
#include "support/TempDir.h"

using namespace quillmox;
namespace support = quillmox::testing;
using request::CanonicalFingerprint;
using request::ParseHostPort;

namespace {

// Runs the file of hand-trusted certificates through its life in a temporary folder: typed text is
// checked as a host and port key and as a 32-byte fingerprint, then lines are written, looked up,
// replaced and forgotten. After a change the file is compared byte for byte, because lookups alone
// would not show a lost comment or an altered line end. The fingerprint constant is in the
// canonical form, capitals with colons, and the other forms are derived from it.
const std::string kFingerprint =
    "3F:A0:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:01:02:03:04:05:06:07:08:09:0A:0B:0C:0D:9C";

}  // namespace

TEST(KnownCertificates, HostsAndPortsAsTypedAndAsKeyed) {
  struct Case {
    const char* typed;
    const char* key;  // nullptr: refused
  };
  // A port is 1 to 65535 in digits alone, so 0, 65536 and 44x are refused. An IPv6 address needs
  // its brackets, since the last group of ::1:8443 could belong to the address.
  const Case cases[] = {
      {"127.0.0.1:8443", "127.0.0.1:8443"},
      {"Staging.Intranet:443", "staging.intranet:443"},
      {"[::1]:8443", "[::1]:8443"},
      {"::1:8443", nullptr},
      {"host", nullptr},
      {":443", nullptr},
      {"host:0", nullptr},
      {"host:65536", nullptr},
      {"host:44x", nullptr},
      {"two words:443", nullptr},
      {"host:", nullptr},
  };
  for (const Case& c : cases) {
    const auto key = ParseHostPort(c.typed);
    if (c.key == nullptr) {
      EXPECT_FALSE(key) << c.typed;
    } else {
      // A wrongly refused input shows up as "(refused)" in the message instead of reading an empty
      // optional.
      EXPECT_EQ(key.value_or("(refused)"), c.key) << c.typed;
    }
  }
  EXPECT_EQ(request::HostPortKey("LocalHost", 8443), "localhost:8443");
}

TEST(KnownCertificates, FingerprintsInEitherCaseWithOrWithoutColons) {
  std::string plain;
  for (const char c : kFingerprint) {
    if (c != ':') plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  EXPECT_EQ(CanonicalFingerprint(kFingerprint).value_or(""), kFingerprint);
  EXPECT_EQ(CanonicalFingerprint(plain).value_or(""), kFingerprint);
  // In turn: nothing, 31 bytes, 33 bytes, and the right length with two characters that are no hex
  // digits.
  for (const std::string& wrong :
       {std::string(), kFingerprint.substr(3), kFingerprint + ":00", "ZZ" + kFingerprint.substr(2)}) {
    EXPECT_FALSE(CanonicalFingerprint(wrong)) << wrong;
  }
}

TEST(KnownCertificates, TrustingReplacesTheLineOfItsHostAndKeepsEveryOther) {
  support::TempDir dir;
  const std::filesystem::path file = dir / "KnownCerts.txt";
  EXPECT_FALSE(request::TrustedFingerprint(file, "127.0.0.1:8443"));  // no file: nothing trusted
  request::TrustCertificate(file, {"127.0.0.1:8443", kFingerprint, "CN=127.0.0.1"});
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask drops the file type bits, leaving read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(support::ReadFileBytes(file), "127.0.0.1:8443 " + kFingerprint + " CN=127.0.0.1\r\n");

  // A hand-edited file: a comment, a blank line, a line of another host, and the fingerprint in
  // lower case without colons.
  std::string lower;
  for (const char c : kFingerprint) {
    if (c != ':') lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  support::WriteFileBytes(file, "# mine\n\nother.test:443 " + lower + "\n127.0.0.1:8443 " + lower + " old\n" +
                                    "127.0.0.1:8443 " + lower + " twice\n");
  EXPECT_EQ(request::TrustedFingerprint(file, "other.test:443").value_or(""), kFingerprint);
  const std::string changed = "00" + kFingerprint.substr(2);
  // The subject is cut at its line break; kept whole, it would write a second line into the file.
  request::TrustCertificate(file, {"127.0.0.1:8443", changed, "CN=new\r\nInjected: line"});
  // The first line of the key is replaced where it stands and its duplicate goes. Other lines keep
  // their text, even the lower-case fingerprint, but every line end becomes CRLF.
  EXPECT_EQ(support::ReadFileBytes(file),
            "# mine\r\n\r\nother.test:443 " + lower + "\r\n127.0.0.1:8443 " + changed + " CN=new\r\n");
  EXPECT_EQ(request::TrustedFingerprint(file, "127.0.0.1:8443").value_or(""), changed);
  const std::vector<request::TPeerCertificate> kept = {{"other.test:443", kFingerprint, ""},
                                                       {"127.0.0.1:8443", changed, "CN=new"}};
  EXPECT_EQ(request::TrustedCertificates(file), kept);
  EXPECT_FALSE(request::TrustedFingerprint(file, "127.0.0.1:8444"));

  EXPECT_TRUE(request::ForgetCertificate(file, "127.0.0.1:8443"));
  // The result tells whether a line was there, so a second call gives false.
  EXPECT_FALSE(request::ForgetCertificate(file, "127.0.0.1:8443"));
  EXPECT_EQ(support::ReadFileBytes(file), "# mine\r\n\r\nother.test:443 " + lower + "\r\n");
}

TEST(KnownCertificates, AFileThatIsNoRegularFileIsRefusedNamingIt) {
  support::TempDir dir;
  const std::filesystem::path file = dir / "KnownCerts.txt";
  std::filesystem::create_directory(file);
  // Caught by hand because the message is checked too, which EXPECT_THROW cannot do.
  try {
    request::TrustedFingerprint(file, "127.0.0.1:8443");
    FAIL() << "a directory was read";
  } catch (const request::EKnownCertificatesError& error) {
    EXPECT_NE(std::string(error.what()).find("KnownCerts.txt"), std::string::npos) << error.what();
  }
  EXPECT_THROW(request::TrustCertificate(file, {"127.0.0.1:8443", kFingerprint, ""}), request::EKnownCertificatesError);
}
