#pragma once
// The history's settings in Config.ini (section 选项). Each is off or at its default while its key is
// missing, so a file without them reads as before.
#include <string>

#include "core/history/HistoryStore.h"

namespace quillmox::app {
class TIniFile;
}

namespace quillmox::history {

const std::string& SaveHistoryKey();     // 保存历史: "1" the window writes every send
const std::string& CliSaveHistoryKey();  // 命令行保存历史: "1" quillmox-cli send and run do
const std::string& BodyLimitKey();       // 历史正文上限: bytes of each answer body kept
const std::string& SendsLimitKey();      // 历史条数上限: sends kept
const std::string& SizeLimitKey();       // 历史大小上限: bytes of the whole history, in MiB

bool ReadSaveHistory(const app::TIniFile& config);
void WriteSaveHistory(const app::TIniFile& config, bool on);
bool ReadCliSaveHistory(const app::TIniFile& config);
// The limits of the file's keys; a missing or unreadable value (or 0) gives the default.
THistoryLimits ReadHistoryLimits(const app::TIniFile& config);

}  // namespace quillmox::history
