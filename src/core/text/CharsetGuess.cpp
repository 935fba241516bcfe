/*
 * Runs one uchardet detector over a bounded prefix of the bytes and copies out the name it
 * reports; the detector lives for a single call.
 */
#include "core/text/CharsetGuess.h"

#include <uchardet.h>

#include <memory>
#include <new>
#include <type_traits>

namespace quillmox::text {
namespace {

struct TDetectorDeleter {
  void operator()(uchardet_t detector) const { uchardet_delete(detector); }
};
using TDetector = std::unique_ptr<std::remove_pointer_t<uchardet_t>, TDetectorDeleter>;

}  // namespace

std::string GuessCharsetName(std::string_view bytes) {
  const TDetector detector(uchardet_new());
  if (!detector) throw std::bad_alloc();
  const std::string_view sample = bytes.substr(0, kGuessSampleBytes);
  if (uchardet_handle_data(detector.get(), sample.data(), sample.size()) != 0) return {};
  uchardet_data_end(detector.get());
  const char* name = uchardet_get_charset(detector.get());
  // Copied, since the name's storage belongs to the detector, which is deleted on return.
  return name != nullptr ? std::string(name) : std::string();
}

}  // namespace quillmox::text
