/*
 * Runs AESDecryptText on arbitrary cipher text under the default key and IV; EAESError and
 * invalid_argument are accepted outcomes, other exceptions end the run.
 */
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "core/crypto/AES.h"

using namespace quillmox::crypto;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks encoding and key size, the rest is the cipher text.
  const auto encoding = static_cast<TAESTextEncoding>(data[0] & 1);
  // Bit 0 is already spent on the encoding, so 0x05 gives encoding 1 and key size 2.
  const auto keySize = static_cast<TAESKeySize>((data[0] >> 1) % 3);
  const std::string cipher(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    const std::string plain =
        AESDecryptText(cipher, kDefaultAESKeyText, IVFromText(kDefaultAESIVText), encoding, keySize);
    FUZZ_CHECK(plain.size() < cipher.size() || plain.empty());
  } catch (const EAESError&) {
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
