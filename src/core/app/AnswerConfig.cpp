/*
 * Reads and writes one on/off option of an ini file, under a key converted to ANSI once.
 */
#include "core/app/AnswerConfig.h"

#include "core/app/IniFile.h"
#include "core/app/ProxyConfig.h"
#include "core/text/AnsiText.h"

namespace quillmox::app {

const std::string& AutoCharsetKey() {
  static const std::string name = text::Utf8ToAnsi("自动识别返回编码");
  return name;
}

// Only the exact text "1" counts as on.
bool ReadAutoCharset(const TIniFile& config) { return config.ReadString(OptionsSection(), AutoCharsetKey()) == "1"; }

void WriteAutoCharset(const TIniFile& config, bool on) {
  config.WriteString(OptionsSection(), AutoCharsetKey(), on ? "1" : "0");
}

}  // namespace quillmox::app
