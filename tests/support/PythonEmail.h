#pragma once
// Python's email package as a second real parser of multipart bodies.
#include <string>

namespace quillmox::testing {

// The parts of a recorded multipart request as the email package sees them, one line each:
// HEX(name) HEX(file name, empty when none) HEX(content). Empty when Python fails.
std::string PartsByPythonEmail(const std::string& rawRequest);

}  // namespace quillmox::testing
