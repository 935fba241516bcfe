#pragma once
// MD5 of streams and files, rendered in upper-case hex. Every file is read with ordinary reads:
// below 2 GiB through TMemoryMappedReadOnlyFileStream in 4096-byte chunks (its reads are preads of
// the file, so one cut short meanwhile is a read error), from 2 GiB on through a file stream in
// 4 MiB chunks.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/app/Stream.h"
#include "core/crypto/md5.h"

namespace quillmox::crypto {

enum TMD5FileAccess : int { maAuto = 0, maMapped = 1, maStream = 2 };

class EMD5HashError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EMD5HashFileSizeIsTooLargeToBeMapped : public EMD5HashError {
 public:
  using EMD5HashError::EMD5HashError;
};

// Digests the whole stream (from its beginning, whatever its position) in chunks of at most
// `chunkSize` bytes and puts the position back where it was, also when a read fails. Returns false,
// leaving `digest` and the position alone, when the stream is empty. `chunkSize` must be positive.
bool MD5Stream(app::TStream& stream, std::int64_t chunkSize, TMD5Digest& digest);

// The digest of a file read as `access` says (maAuto: maMapped below 2 GiB, maStream from 2 GiB on).
// Raises EMD5HashFileSizeIsTooLargeToBeMapped for maMapped on a file of 2 GiB or more; the stream
// errors (app::EFOpenError, app::EReadError and others) pass on. False for an empty streamed file.
bool MD5File(const std::string& fileName, TMD5Digest& digest, TMD5FileAccess access);

std::string DigestToUpperHex(const TMD5Digest& digest);

// 32 upper-case hex digits, or an empty text when no digest was made (an empty stream, or an
// EMD5HashError, which is caught here). Every other error passes on.
std::string MD5FileHex(const std::string& fileName, TMD5FileAccess access = maAuto);

// True when the file opens, its size can be read and it is more than 2,147,483,647 bytes long.
bool FileTooLargeToBeMapped(const std::string& fileName);

// The mapping name maMapped gives its stream, which names it in its error messages: the file name
// without its directory, then "_MAPPED_FOR_MD5".
std::string MappingNameFor(const std::string& fileName);

}  // namespace quillmox::crypto
