#pragma once
#include <filesystem>

namespace quillmox::app {

inline constexpr const char* kDveIniName = "Dve.ini";
inline constexpr const char* kConfigIniName = "Config.ini";
// The cookie jar kept between runs when 保存Cookie is on (request/CookieFileStore.h).
inline constexpr const char* kCookiesTxtName = "Cookies.txt";
// The certificates trusted by hand (request/KnownCertificates.h).
inline constexpr const char* kKnownCertsName = "KnownCerts.txt";

// Writes Dve.ini from the DveIni resource when the program directory has none.
// Returns true when it wrote the file; throws std::runtime_error with the reason (ANSI text) when
// it cannot.
bool WriteMissingDveIni(const std::filesystem::path& programDirectory);

// Removes the temporary files that interrupted writes of Config.ini, Dve.ini, Cookies.txt and
// KnownCerts.txt left in the program directory (see RemoveStaleTemporaryFiles). Never throws.
void RemoveStaleProfileTemporaries(const std::filesystem::path& programDirectory) noexcept;

}  // namespace quillmox::app
