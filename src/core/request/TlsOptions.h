#pragma once
// The user's choices for HTTPS beside the system's certificate store: a CA file of their own, the
// certificates they trusted by hand, no verification at all, a certificate of their own. All off by
// default, which is verification against the system's store alone.
#include <filesystem>
#include <string>

namespace quillmox::request {

// A certificate the client shows when the server asks for one: a PEM file holding the certificate
// (and its key, unless Key names another PEM file), or a PKCS#12 file (.p12, .pfx) holding both.
// File names are ANSI text, as typed.
struct TClientCertificateFiles {
  std::string Certificate;  // empty: no client certificate
  std::string Key;
  std::string Password;  // of the PKCS#12 file or of an encrypted PEM key; empty for none
  bool operator==(const TClientCertificateFiles&) const = default;
};

struct TTlsOptions {
  // A PEM file of CA certificates trusted beside the system's (ANSI text); empty for none.
  std::string CaFile;
  // Where the fingerprints of certificates trusted by hand are kept (KnownCertificates.h); empty
  // for none.
  std::filesystem::path KnownCertificatesFile;
  // No verification of the server's certificate or name at all.
  bool Insecure = false;
  TClientCertificateFiles ClientCertificate;
};

}  // namespace quillmox::request
