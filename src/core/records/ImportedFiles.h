#pragma once
// Imported records and constants written into Dve.ini and Config.ini, each file in one write, so a
// refusal or a failed write leaves it as it was.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/IniFile.h"
#include "core/records/Constants.h"
#include "core/records/Records.h"

namespace quillmox::records {

// What an import would overwrite without being told to; what() is ANSI text naming it.
class EImportConflict : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The names of `records` that Dve.ini has already (in any letter case), as the records spell them.
std::vector<std::string> ExistingRecordNames(const app::TIniEdit& dve, const std::vector<RequestRecord>& records);
// The records Dve.ini has already (by name, in any letter case); with `replace`, their sections
// are removed and the records written at the end of the file with the new ones. Without it such
// a record is a conflict, and nothing is written.
void CheckImportedRecords(const app::TIniEdit& dve, const std::vector<RequestRecord>& records, bool replace);
void WriteImportedRecords(const app::TIniFile& dve, const std::vector<RequestRecord>& records, bool replace);

// The constants go into the environment `environment` of Config.ini, which is listed when it is
// new and then made the active one when none is. A constant it has already with another value is a
// conflict without `replace`, and takes the new value with it. Nothing is written for no constants.
// Returns whether the environment is the active one after the write.
void CheckImportedConstants(const app::TIniEdit& config, std::string_view environment,
                            const std::vector<Constant>& constants, bool replace);
bool WriteImportedConstants(const app::TIniFile& config, std::string_view environment,
                            const std::vector<Constant>& constants, bool replace);

}  // namespace quillmox::records
