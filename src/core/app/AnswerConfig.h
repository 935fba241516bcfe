#pragma once
// The answer settings of the settings page in Config.ini (section 选项): the automatic reading of
// answers in their own charset, off while the key is missing, so a file without it reads as before.
#include <string>

namespace quillmox::app {

class TIniFile;

const std::string& AutoCharsetKey();  // 自动识别返回编码: "1" on, "0" off

bool ReadAutoCharset(const TIniFile& config);
void WriteAutoCharset(const TIniFile& config, bool on);

}  // namespace quillmox::app
