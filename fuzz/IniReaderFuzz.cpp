// The profile file's reader and writer on a file that holds the input: every read of a section's
// values agrees with the reads of single keys, and a value written reads back as the reading
// rules make it, with the rest of the file's reading unchanged.
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "core/app/IniFile.h"
#include "core/text/GbkBytes.h"

using namespace quillmox;

namespace {

const std::filesystem::path& FilePath() {
  static const std::filesystem::path path = fuzz::ScratchDirectory() / "fuzz.ini";
  return path;
}

// A section name that a read finds again: no blank at either end (reads trim it) and no lead byte
// of a double-byte character cut off at its end (which would take the closing bracket with it).
bool SectionReadsBack(std::string_view section) {
  if (!section.empty() && (std::isspace(static_cast<unsigned char>(section.front())) != 0 ||
                           std::isspace(static_cast<unsigned char>(section.back())) != 0)) {
    return false;
  }
  std::size_t i = 0;
  while (i < section.size()) i += text::IsGbkLeadByte(section[i]) ? 2 : 1;
  return i == section.size();
}

void WriteInput(const std::string& bytes) {
  FILE* file = std::fopen(FilePath().c_str(), "wb");
  FUZZ_CHECK(file != nullptr);
  FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const auto parts = fuzz::Parts(data, size, 4);
  const std::string& file = parts[0];
  WriteInput(file);
  // A small limit, so that the refusal of large files is met too.
  const app::TIniFile ini(FilePath(), 4096);
  try {
    for (const std::string& section : ini.ReadSections()) {
      FUZZ_CHECK(ini.SectionExists(section));
      // The values of the first section of that name, as single reads give them.
      for (const auto& [key, value] : ini.ReadSectionValues(section)) {
        FUZZ_CHECK(ini.ValueExists(section, key));
        FUZZ_CHECK(ini.ReadString(section, key) == value);
      }
    }
  } catch (const app::EFileRefused&) {
    FUZZ_CHECK(file.size() > 4096);
    return 0;
  }
  const std::string& section = parts[1];
  const std::string& key = parts[2];
  const std::string& value = parts[3];
  const auto sectionsBefore = ini.ReadSections();
  try {
    ini.WriteString(section, key, value);
  } catch (const std::invalid_argument&) {
    return 0;
  } catch (const std::runtime_error&) {
    // Too large to write once the line is added.
    return 0;
  }
  const bool readsBack = app::IsStorableIniKey(key) && SectionReadsBack(section);
  if (readsBack) FUZZ_CHECK(ini.ReadString(section, key, "\x01missing") == app::IniValueFromText(value));
  // Sections are only ever added.
  const auto sectionsAfter = ini.ReadSections();
  FUZZ_CHECK(sectionsAfter.size() >= sectionsBefore.size());
  for (std::size_t i = 0; i < sectionsBefore.size(); ++i) FUZZ_CHECK(sectionsAfter[i] == sectionsBefore[i]);
  ini.DeleteKey(section, key);
  if (readsBack) FUZZ_CHECK(!ini.ValueExists(section, key));
  return 0;
}
