/*
 * Reads and writes the history settings in the options section of the config file. The key names
 * are converted from UTF-8 to ANSI text once, on first use, and shared from then on. Each limit is
 * parsed on its own, so a bad value leaves the others as configured.
 */
#include "core/history/HistoryConfig.h"

#include <charconv>
#include <cstdint>

#include "core/app/IniFile.h"
#include "core/app/ProxyConfig.h"
#include "core/text/AnsiText.h"

namespace quillmox::history {

namespace {

std::uint64_t NumberOr(const app::TIniFile& config, const std::string& key, std::uint64_t fallback) {
  const std::string text = config.ReadString(app::OptionsSection(), key);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be one positive number: "500" is taken, while "500k", "-5" or a number
  // too large for 64 bits gives the fallback.
  if (error != std::errc() || end != text.data() + text.size() || value == 0) return fallback;
  return value;
}

}  // namespace

const std::string& SaveHistoryKey() {
  static const std::string name = text::Utf8ToAnsi("保存历史");
  return name;
}

const std::string& CliSaveHistoryKey() {
  static const std::string name = text::Utf8ToAnsi("命令行保存历史");
  return name;
}

const std::string& BodyLimitKey() {
  static const std::string name = text::Utf8ToAnsi("历史正文上限");
  return name;
}

const std::string& SendsLimitKey() {
  static const std::string name = text::Utf8ToAnsi("历史条数上限");
  return name;
}

const std::string& SizeLimitKey() {
  static const std::string name = text::Utf8ToAnsi("历史大小上限");
  return name;
}

// Only an exact "1" turns it on; "true" or "01" reads as off.
bool ReadSaveHistory(const app::TIniFile& config) {
  return config.ReadString(app::OptionsSection(), SaveHistoryKey()) == "1";
}

void WriteSaveHistory(const app::TIniFile& config, bool on) {
  config.WriteString(app::OptionsSection(), SaveHistoryKey(), on ? "1" : "0");
}

bool ReadCliSaveHistory(const app::TIniFile& config) {
  return config.ReadString(app::OptionsSection(), CliSaveHistoryKey()) == "1";
}

THistoryLimits ReadHistoryLimits(const app::TIniFile& config) {
  const THistoryLimits defaults;
  THistoryLimits limits;
  limits.BodyBytes = NumberOr(config, BodyLimitKey(), defaults.BodyBytes);
  limits.Sends = NumberOr(config, SendsLimitKey(), defaults.Sends);
  // The default is shifted down to MiB to serve as the fallback, then the result is shifted up to
  // bytes: 64 gives 67108864.
  limits.TotalBytes = NumberOr(config, SizeLimitKey(), defaults.TotalBytes >> 20) << 20;
  return limits;
}

}  // namespace quillmox::history
