#pragma once
#include <filesystem>

namespace quillmox::app {

inline constexpr const char* kDveIniName = "Dve.ini";
inline constexpr const char* kConfigIniName = "Config.ini";

// Writes Dve.ini from the DveIni resource when the program directory has none.
// Returns true when it wrote the file; throws std::runtime_error with the reason (ANSI text) when
// it cannot.
bool WriteMissingDveIni(const std::filesystem::path& programDirectory);

// Removes the temporary files that interrupted writes of Config.ini and Dve.ini left in the
// program directory (see RemoveStaleTemporaryFiles). Never throws.
void RemoveStaleProfileTemporaries(const std::filesystem::path& programDirectory) noexcept;

}  // namespace quillmox::app
