#pragma once
// The options of send and run that say how a send connects: the certificates (--cacert, --insecure,
// --cert, --key, --cert-password-file) and the time limits (--connect-timeout, --read-timeout,
// --max-time). Their table entries stand with the other options of the commands
// (RequestCommands.cpp); this reads their values and hands them to the session.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cli/Command.h"

namespace quillmox::request {
struct TMyQQOptions;
}  // namespace quillmox::request

namespace quillmox::cli {

struct TConnectionArguments {
  std::optional<std::string> CaFile, Certificate, Key, PasswordFile;
  std::optional<std::string> ConnectTimeout, ReadTimeout, MaxTime;
  bool Insecure = false;
};

// A time limit of an option: a whole number of milliseconds from `least` to a day. Throws UsageError
// naming the option for anything else.
std::chrono::milliseconds Milliseconds(std::string_view option, const std::string& value, std::int64_t least);

// Takes the reader's current argument when it is one of these options; false for any other.
bool ReadConnectionOption(TArgumentReader& reader, TConnectionArguments& arguments);

// The arguments into the session's options, with the certificates trusted by hand of `dir`
// (KnownCerts.txt). Throws UsageError for a value that cannot be used; the password file is read
// here, once.
void ApplyConnectionArguments(const TConnectionArguments& arguments, const std::filesystem::path& dir,
                              request::TMyQQOptions& options);

}  // namespace quillmox::cli
