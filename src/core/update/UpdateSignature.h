#pragma once
// Ed25519 detached signatures of update files. A signature is made over a short message that names
// the version and the file name the update is published under beside the SHA-256 of its bytes,
// so a signed file holds only as that version under that name: an older program cannot be offered
// as a newer one, nor a file slipped in under the name of another.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;  // OpenSSL's EVP_MD_CTX

namespace quillmox::update {

enum class TSignatureCheck { Valid, NoSignature, BadKey, Mismatch, Unreadable };

// What the update text announced (ANSI text, as the text has them): the version the update window
// names and the bare file name the file is stored under.
struct TAnnouncedRelease {
  std::string Version;
  std::string FileName;
};

// The first line of every signed message; a later form of the message gets a new one.
inline constexpr std::string_view kSignedMessageContext = "quillmox-update-v1\n";

// The message scripts/sign-update signs: the context line, the version, a LF, the file name, a LF
// and the 64 lower-case hex digits of the file's SHA-256. Version and name go in as UTF-8, the
// form the file system and the publisher's shell give them.
std::string SignedMessage(const TAnnouncedRelease& release, std::string_view sha256Hex);

// SHA-256 of bytes that arrive piece by piece.
class TSha256 {
 public:
  TSha256();
  void Add(std::string_view bytes);
  // 64 lower-case hex digits of what was added; the digest starts afresh after it.
  std::string FinishHex();

 private:
  struct TContextFree {
    void operator()(evp_md_ctx_st* context) const;
  };
  std::unique_ptr<evp_md_ctx_st, TContextFree> context_;
};

// True when the signature (64 raw bytes) was made over exactly these bytes with the key whose raw
// public form is the 64 hex digits given.
bool VerifyEd25519(std::string_view message, std::string_view signature, std::string_view publicKeyHex);

// True when the signature was made for this release with these bytes' SHA-256.
bool VerifyRelease(const TAnnouncedRelease& release, std::string_view sha256Hex, std::string_view signature,
                   std::string_view publicKeyHex);

// The file as it now lies on disk against the signature made for the release. An empty signature
// is NoSignature; a file that is no regular file or is longer than maxBytes is Unreadable.
TSignatureCheck CheckFileSignature(const std::filesystem::path& file, std::string_view signature,
                                   const TAnnouncedRelease& release, std::string_view publicKeyHex,
                                   std::uint64_t maxBytes = std::uint64_t{256} << 20);

}  // namespace quillmox::update
