#pragma once
// A peer program started for one test, its standard output and error going to a log file (a file,
// not a pipe: the program writes a line per request and must never block on it). It is ended by
// its process id when the object goes.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillmox::testing {

class TLoggedProcess {
 public:
  // Starts `args` (args[0] looked up on PATH) with `log` as its output, then waits until the log
  // holds `mark` followed by a number and a `stop` character, and returns that number (a port).
  // Throws with the log's text when the program ends or the number never comes.
  TLoggedProcess(std::vector<std::string> args, std::filesystem::path log);
  ~TLoggedProcess();
  TLoggedProcess(const TLoggedProcess&) = delete;
  TLoggedProcess& operator=(const TLoggedProcess&) = delete;

  int WaitForPort(std::string_view mark, char stop);
  // The program has ended by itself (or was never started).
  bool Ended();
  // Waits until the log holds `text`; throws as the constructor does when it never comes.
  void WaitForText(std::string_view text);
  std::string Log() const;
  void Stop();

 private:
  std::filesystem::path log_;
  std::string program_;
  pid_t pid_ = -1;
};

}  // namespace quillmox::testing
