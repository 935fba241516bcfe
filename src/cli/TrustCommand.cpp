// quillmox-cli trust HOST:PORT: keeps the certificate an HTTPS server shows in KnownCerts.txt, so
// that later sends to that host and port accept it (and no other), as the window's "信任此证书"
// does after a send that refused it.
#include <filesystem>
#include <optional>

#include "cli/Command.h"
#include "cli/ConnectionOptions.h"
#include "cli/DataDirectory.h"
#include "core/app/StartupFiles.h"
#include "core/request/KnownCertificates.h"
#include "core/request/MyQQ.h"
#include "core/request/TlsSetup.h"
#include "core/request/Url.h"

namespace quillmox::cli {

// Declared ahead of its definition because RunTrust hands it to the argument reader, while the
// definition itself names RunTrust.
extern const Command kTrustCommand;

namespace {

int RunTrust(std::span<const std::string> args);

// Each option here needs its own branch in RunTrust: the reader goes by this table, and an option
// that no branch takes ends in the logic_error there.
constexpr TOption kTrustOptions[] = {
    {"--fingerprint", "SHA256",
     "keep the certificate only when it has this SHA-256 fingerprint (64 hex\n"
     "digits, with or without colons), as learned from the server's administrator"},
    {"--remove", "", "forget the certificate kept for HOST:PORT instead; connects nowhere"},
    {"--list", "", "print the certificates kept, one a line (HOST:PORT, SHA-256, subject),\nwithout HOST:PORT"},
    {"--connect-timeout", "MS", "how long connecting and the TLS handshake may take (default 6000)"},
    {"--dir", "DIR", "the directory of KnownCerts.txt, as for send and run", TCompletion::Directory},
};
constexpr TOptionGroup kTrustGroups[] = {{"", kTrustOptions}};
constexpr TOperand kHostPort[] = {{"HOST:PORT", TCompletion::Nothing}};

constexpr TExample kTrustExamples[] = {
    {"trust staging.intranet:8443", "keeps the certificate the staging server shows now"},
    {"trust 10.0.0.5:443 --fingerprint \"$(cat staging.sha256)\"",
     "keeps it only when it is the certificate whose fingerprint the file holds"},
    {"trust --remove staging.intranet:8443", "trusts that server by its CA again, as any other"},
    {"trust --list", "what is trusted by hand, and for which server"},
};

}  // namespace

// constinit makes the compiler refuse any initialiser that would run at start-up, so the table is
// complete before any other static object can look at it. The members are given by position, so
// their order must follow Command's.
extern constinit const Command kTrustCommand = {
    "trust",
    "trust the certificate an HTTPS server shows",
    "[--dir DIR] trust HOST:PORT [--fingerprint SHA256] | trust --remove HOST:PORT | trust --list",
    "Connects to HOST:PORT, shakes hands without sending a request, prints the subject and the\n"
    "SHA-256 fingerprint of the certificate the server shows, and keeps them in KnownCerts.txt of\n"
    "the directory, in place of one kept before. From then on send and run accept that certificate\n"
    "for that host and port whoever signed it and whatever names it holds (for staging servers with\n"
    "a certificate of their own), and refuse any other there: a certificate that changes is an\n"
    "error until it is trusted anew. Only trust a certificate you know to be the server's; a\n"
    "fingerprint given with --fingerprint, learned some other way, makes sure of it.",
    kTrustGroups,
    kHostPort,
    {},
    "0 when the certificate was kept (or forgotten, or listed), 1 when the server\n"
    "cannot be reached, shows another fingerprint than --fingerprint, or --remove found nothing,\n"
    "2 for a usage error.",
    kTrustExamples,
    RunTrust};

namespace {

// Collects all arguments first, then takes one of three ways: list, remove, or connect and keep.
// Conflicting options and a malformed HOST:PORT, fingerprint or time limit throw UsageError before
// the certificate file is touched or a connection is made.
int RunTrust(std::span<const std::string> args) {
  std::optional<std::string> dir, fingerprint, connectTimeout, hostPort;
  bool remove = false;
  bool list = false;
  // Options and the operand may come in any order, and a repeated option overwrites the value
  // before it, so the last one counts.
  for (TArgumentReader reader(args, kTrustCommand); reader.Next();) {
    const std::string& arg = reader.Name();
    if (arg == "--remove") {
      remove = true;
    } else if (arg == "--list") {
      list = true;
    } else if (arg == "--fingerprint") {
      fingerprint = reader.Value();
    } else if (arg == "--connect-timeout") {
      connectTimeout = reader.Value();
    } else if (arg == "--dir") {
      dir = reader.Value();
    } else if (reader.IsOption()) {
      throw std::logic_error("option " + arg + " is in the table but not read");
    } else if (hostPort) {
      throw UsageError("unexpected argument " + arg);
    } else {
      hostPort = arg;
    }
  }
  if (list) {
    // Refuses the combination instead of ignoring a part of it, so nobody takes a listing for a
    // removal or a check.
    if (hostPort || remove || fingerprint || connectTimeout) throw UsageError("--list takes nothing but --dir");
    std::string out;
    for (const request::TPeerCertificate& kept :
         request::TrustedCertificates(DataDirectory(dir) / app::kKnownCertsName)) {
      // The subject is text out of a certificate, so it passes through MessageForTerminal before
      // it is printed. An empty one adds no trailing space.
      out += kept.HostPort + " " + kept.Sha256 + (kept.Subject.empty() ? "" : " " + MessageForTerminal(kept.Subject)) +
             "\n";
    }
    WriteStandardOutput(out);
    return kExitOk;
  }
  if (!hostPort) throw UsageError("give the HOST:PORT of the server");
  const std::optional<std::string> key = request::ParseHostPort(TextArgument("HOST:PORT", *hostPort));
  if (!key) throw UsageError("HOST:PORT must be a host and a port from 1 to 65535, an IPv6 address in brackets");
  if (remove && (fingerprint || connectTimeout)) {
    throw UsageError("--remove takes neither --fingerprint nor --connect-timeout");
  }
  std::optional<std::string> expected;
  if (fingerprint) {
    // Brought to one canonical form here so that the comparison with the server's fingerprint
    // further down can be a plain string comparison.
    expected = request::CanonicalFingerprint(*fingerprint);
    if (!expected) {
      throw UsageError("--fingerprint must be 32 bytes of hex, as openssl x509 -fingerprint -sha256 prints");
    }
  }
  request::TMyQQOptions options;
  if (connectTimeout) options.ConnectTimeout = Milliseconds("--connect-timeout", *connectTimeout, 1);
  const std::filesystem::path file = DataDirectory(dir) / app::kKnownCertsName;
  if (remove) {
    // This branch returns before the address is built and the server is asked, so removing works
    // for a host that is down or gone.
    if (request::ForgetCertificate(file, *key)) {
      WriteStandardOutput("forgot the certificate of " + *key + "\n");
      return kExitOk;
    }
    WriteErrorLine("trust", "no certificate is kept for " + *key);
    return kExitFailure;
  }
  const std::optional<request::TUrl> target = request::ParseUrl("https://" + *key + "/");
  if (!target) throw UsageError("HOST:PORT cannot make an https address");
  // An exception such as a failed connection leaves RunTrust here, before the file is changed, and
  // RunCommand turns it into the exit status.
  const request::TPeerCertificate shown = request::ShownCertificate(*target, options);
  // Printed before the fingerprint is compared, so that after a mismatch the user still sees which
  // certificate the server showed.
  WriteStandardOutput(shown.HostPort + "\n  subject " + MessageForTerminal(shown.Subject) + "\n  SHA-256 " +
                      shown.Sha256 + "\n");
  // Without --fingerprint `expected` is empty and whatever certificate was shown is kept.
  if (expected && *expected != shown.Sha256) {
    WriteErrorLine("trust", "the server shows another certificate than --fingerprint names; nothing was kept");
    return kExitFailure;
  }
  // Has to be read before TrustCertificate replaces the entry, or the old fingerprint could no
  // longer be told from the new one.
  const std::optional<std::string> before = request::TrustedFingerprint(file, shown.HostPort);
  request::TrustCertificate(file, shown);
  // Trusting the same certificate again prints plain "kept"; the longer message needs an earlier
  // entry with a different fingerprint.
  WriteStandardOutput(before && *before != shown.Sha256 ? "kept, in place of the certificate trusted before\n"
                                                        : "kept\n");
  return kExitOk;
}

}  // namespace

}  // namespace quillmox::cli
