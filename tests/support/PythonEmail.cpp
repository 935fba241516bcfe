/*
 * Each call writes the raw request to a file in its own temporary directory, runs the Python
 * script on it through the shell and returns whatever the script prints.
 */
#include "support/PythonEmail.h"

#include <cstdio>
#include <memory>

#include "support/TempDir.h"

namespace quillmox::testing {

std::string PartsByPythonEmail(const std::string& rawRequest) {
  TempDir dir;
  WriteFileBytes(dir / "request", rawRequest);
  const std::string command = std::string("'") + QUILLMOX_TEST_PYTHON3 + "' '" + QUILLMOX_TEST_MULTIPART_SCRIPT +
                              "' '" + (dir / "request").string() + "'";
  // Declared after dir, so pclose waits for the script before the directory goes.
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  return out;
}

}  // namespace quillmox::testing
