#pragma once
// Ed25519 detached signatures of update files.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillmox::update {

enum class TSignatureCheck { Valid, NoSignature, BadKey, Mismatch, Unreadable };

// True when the signature (64 raw bytes) was made over exactly these bytes with the key whose raw
// public form is the 64 hex digits given.
bool VerifyEd25519(std::string_view message, std::string_view signature, std::string_view publicKeyHex);

// The file as it now lies on disk against the signature. An empty signature is NoSignature; a file
// that is no regular file or is longer than maxBytes is Unreadable.
TSignatureCheck CheckFileSignature(const std::filesystem::path& file, std::string_view signature,
                                   std::string_view publicKeyHex, std::uint64_t maxBytes = std::uint64_t{256} << 20);

}  // namespace quillmox::update
