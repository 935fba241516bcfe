#pragma once
// A real FTP server (pyftpdlib) on 127.0.0.1 for one test: one user with a password, active mode
// only, serving the files of a folder of its own. Started and ended by its process id.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "support/TempDir.h"

namespace quillmox::testing {

class TFtpServer {
 public:
  TFtpServer(std::string userName, std::string password);
  ~TFtpServer();
  TFtpServer(const TFtpServer&) = delete;
  TFtpServer& operator=(const TFtpServer&) = delete;

  // 21 when that port was free, otherwise the one the system chose.
  int Port() const { return port_; }
  // A file the server offers in the login directory.
  void AddFile(const std::string& name, std::string_view bytes);
  // The commands the server received so far, one a line.
  std::string CommandLog() const;

 private:
  TempDir dir_;
  std::filesystem::path root_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace quillmox::testing
