#pragma once
// The texts that tell the user what a send did: the status line after each answer, the error body
// of an error status, the phase times of the last send and a run's total. All ANSI text; the log
// of the window and of the command line share them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/request/SendResult.h"

namespace quillmox::request {

// The marks that begin the entries: 【状态】, 【错误内容】, 【耗时】, and 原因： before a run's error cause.
const std::string& StatusMark();
const std::string& ErrorBodyMark();
const std::string& TimesMark();
const std::string& CauseMark();

// How much of an error body the log shows.
inline constexpr std::size_t kErrorBodyShownBytes = std::size_t{64} * 1024;

// One line without its mark: "POST 200 OK · 38 ms · 1,234 字节", "GET 404 Not Found · 跳转 1 次 · 2 ms ·
// 14 字节", "GET 失败：连接被拒绝 (127.0.0.1:9) · 1 ms", "GET 200 OK · 9 ms · gzip 12 KB → 80 KB".
std::string StatusText(const TSendResult& result);

// A further part at the end of a status line ("… · 14 字节" + " · " + part); parts are ANSI text.
void AddStatusPart(std::string& status, std::string_view part);

// The cause of a failure in plain words ("连接被拒绝 (127.0.0.1:9)"); for an error status its code and
// reason phrase; empty for a success.
std::string FailureCause(const TSendResult& result);

// The text cut after kErrorBodyShownBytes (never inside a double-byte character), with a line that
// says how much was left out.
std::string ShownErrorBody(std::string_view text);

// "域名解析 0.1 ms · 连接 0.2 ms · TLS 3.5 ms · 首字节 1.2 ms · 合计 5.3 ms" (no TLS part over plain http).
std::string PhaseTimesText(const TSendTimes& times);

// "完成 2000 次：1998 成功，2 失败，用时 11.9 s".
std::string RunTotalText(std::size_t sends, std::size_t failed, double seconds);

// "〖已停止〗完成 122/2000 次：122 成功，0 失败，用时 2.4 s" ("完成 122 次" when the run never knew
// how many it would make): a run the user stopped, without the send the stop cut off, which neither
// succeeded nor failed.
std::string StoppedRunTotalText(std::size_t completed, std::uint64_t planned, std::size_t failed, double seconds);

// "1,234,567".
std::string GroupedNumber(std::uint64_t value);
// "512 B", "1.5 KB", "80 KB", "3.2 MB", "1.0 GB".
std::string SizeText(std::uint64_t bytes);
// "0.4 ms", "38 ms", "4,012 ms", "11.9 s".
std::string DurationText(double milliseconds);

}  // namespace quillmox::request
