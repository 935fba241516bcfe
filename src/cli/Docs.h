#pragma once
// The manual page and the bash completion of quillmox-cli, rendered from the same command tables
// as its --help texts. quillmox-cli-docs writes both when the program is built.
#include <string>
#include <string_view>

namespace quillmox::cli {

// The manual page (roff, UTF-8) for the given version and date (YYYY-MM-DD).
std::string ManPage(std::string_view version, std::string_view date);

// A bash completion script for the commands, their options and choices, files and directories
// where a value is a path, and the names of the saved records (from "quillmox-cli list").
std::string BashCompletion();

}  // namespace quillmox::cli
