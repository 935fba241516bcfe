#pragma once
// uchardet's guess at the charset of bytes that declare none.
#include <cstddef>
#include <string>
#include <string_view>

namespace quillmox::text {

// How much of a body the guess reads: enough for any page's text to tell, and a bound on the time.
inline constexpr std::size_t kGuessSampleBytes = std::size_t{64} << 10;

// uchardet's name for the charset of the first kGuessSampleBytes ("GB18030", "BIG5", "UHC"), empty
// when it has no answer.
std::string GuessCharsetName(std::string_view bytes);

}  // namespace quillmox::text
