/*
 * Works in two steps. While a command walks its arguments, ReadConnectionOption() only stores the
 * texts in TConnectionArguments; ApplyConnectionArguments() later checks and converts them into
 * the session's options. Rules that span several options therefore do not depend on their order on
 * the command line.
 */
#include "cli/ConnectionOptions.h"

#include <charconv>
#include <chrono>
#include <cstdint>

#include "cli/OptionFiles.h"
#include "core/app/StartupFiles.h"
#include "core/request/MyQQ.h"

namespace quillmox::cli {
namespace {

// A day: more than any send waits for, and within what curl takes.
constexpr std::int64_t kMaxMilliseconds = 86'400'000;

}  // namespace

// With `least` 1, "1500" gives 1500 ms, while "0", "86400001" and "1500ms" are refused.
std::chrono::milliseconds Milliseconds(std::string_view option, const std::string& value, std::int64_t least) {
  std::int64_t number = -1;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // from_chars stops quietly at the first character that is no digit, so `end` has to be compared
  // with the end of the text. It also reports numbers too large for 64 bits as an error and
  // accepts neither leading blanks nor a plus sign.
  if (value.empty() || error != std::errc() || end != value.data() + value.size() || number < least ||
      number > kMaxMilliseconds) {
    throw UsageError(std::string(option) + " must be a whole number of milliseconds from " + std::to_string(least) +
                     " to " + std::to_string(kMaxMilliseconds));
  }
  return std::chrono::milliseconds(number);
}

// On false the reader has not moved, so the caller can still test the argument against its other
// options. An option given twice keeps the last value.
bool ReadConnectionOption(TArgumentReader& reader, TConnectionArguments& arguments) {
  const std::string& name = reader.Name();
  if (name == "--insecure") {
    arguments.Insecure = true;
    return true;
  }
  std::optional<std::string>* target = name == "--cacert"               ? &arguments.CaFile
                                       : name == "--cert"               ? &arguments.Certificate
                                       : name == "--key"                ? &arguments.Key
                                       : name == "--cert-password-file" ? &arguments.PasswordFile
                                       : name == "--connect-timeout"    ? &arguments.ConnectTimeout
                                       : name == "--read-timeout"       ? &arguments.ReadTimeout
                                       : name == "--max-time"           ? &arguments.MaxTime
                                                                        : nullptr;
  if (target == nullptr) return false;
  *target = reader.Value();
  return true;
}

// Time limits and file texts that were not given leave `options` as it was; the known certificates
// file and Insecure are set in every case. Fields are filled one after another, so an exception
// midway leaves the earlier ones set.
void ApplyConnectionArguments(const TConnectionArguments& arguments, const std::filesystem::path& dir,
                              request::TMyQQOptions& options) {
  // Checked before anything is set or the password file is read.
  if ((arguments.Key || arguments.PasswordFile) && !arguments.Certificate) {
    throw UsageError("--key and --cert-password-file need --cert");
  }
  request::TTlsOptions& tls = options.Tls;
  tls.KnownCertificatesFile = dir / app::kKnownCertsName;
  tls.Insecure = arguments.Insecure;
  if (arguments.CaFile) tls.CaFile = TextArgument("--cacert", *arguments.CaFile);
  if (arguments.Certificate) tls.ClientCertificate.Certificate = TextArgument("--cert", *arguments.Certificate);
  if (arguments.Key) tls.ClientCertificate.Key = TextArgument("--key", *arguments.Key);
  if (arguments.PasswordFile) {
    tls.ClientCertificate.Password = TextArgument("the first line of --cert-password-file",
                                                  PasswordFileLine("--cert-password-file", *arguments.PasswordFile));
  }
  if (arguments.ConnectTimeout) {
    options.ConnectTimeout = Milliseconds("--connect-timeout", *arguments.ConnectTimeout, 1);
  }
  if (arguments.ReadTimeout) options.ReadTimeout = Milliseconds("--read-timeout", *arguments.ReadTimeout, 1);
  // Zero is accepted here, unlike for the two limits above, which start at 1.
  if (arguments.MaxTime) options.MaxTime = Milliseconds("--max-time", *arguments.MaxTime, 0);
}

}  // namespace quillmox::cli
