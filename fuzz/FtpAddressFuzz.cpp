// The FTP address reader: host, user name and password are always pieces of the address (the
// password of the address without its "://"), and the marks are never part of them.
#include <string>

#include "FuzzSupport.h"
#include "core/update/DownJDThr.h"

using namespace quillmox;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const auto parts = fuzz::Parts(data, size, 3);
  const std::string& url = parts[0];
  const update::TFtpAddress address = update::ReadFtpAddress(url);
  FUZZ_CHECK(url.find(address.Host) != std::string::npos);
  FUZZ_CHECK(url.find(address.UserName) != std::string::npos);
  FUZZ_CHECK(address.Host.find('/') == std::string::npos);
  FUZZ_CHECK(address.UserName.find(':') == std::string::npos);
  FUZZ_CHECK(address.Password.find('@') == std::string::npos);
  std::string joined;
  for (std::size_t i = 0; i < url.size();) {
    if (url.compare(i, 3, "://") == 0) {
      i += 3;
    } else {
      joined += url[i++];
    }
  }
  FUZZ_CHECK(joined.find(address.Password) != std::string::npos);
  FUZZ_CHECK(update::IsFtpAddress(url) == (url.find("ftp://") != std::string::npos));

  const std::string between = update::SplitBetween(url, parts[1], parts[2]);
  FUZZ_CHECK(between.size() <= url.size());
  if (!between.empty()) FUZZ_CHECK(url.find(parts[1] + between + parts[2]) != std::string::npos);
  return 0;
}
