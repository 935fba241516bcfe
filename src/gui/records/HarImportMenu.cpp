// " 导入HAR文件[&H]…" of the saved-records list: a HAR file's requests into Dve.ini as records, read
// as quillmox-cli import har reads them (core/request/HarImport.h).
#include <QFileDialog>
#include <string>
#include <vector>

#include "core/app/IniFile.h"
#include "core/records/Records.h"
#include "core/request/HarImport.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/Shell.h"
#include "gui/app/WindowServices.h"
#include "gui/records/SavedRecordsPanel.h"

namespace quillmox::gui {

// The file dialog gives back an empty path when it is dismissed, and then nothing is read or
// written.
void TSavedRecordsPanel::N20Click() {
  if (busy_) return;
  const QString path = QFileDialog::getOpenFileName(Owner(), QStringLiteral("请选择要导入的 HAR 文件"), QString(),
                                                    QStringLiteral("HAR 文件 (*.har);;所有文件 (*)"));
  if (!path.isEmpty()) ImportHarFile(path);
}

// Reading, naming and writing are separate passes, so a file that cannot be read, or that holds no
// usable request, leaves Dve.ini as it was. busy_ is tested here as well as in N20Click because
// the dialog runs its own event loop in between and because this method can be called directly.
void TSavedRecordsPanel::ImportHarFile(const QString& path) {
  if (busy_) return;
  std::vector<request::THarEntry> entries;
  try {
    entries = request::ReadHarFile(path.toStdString());
  } catch (const request::EHarImportError& error) {
    ShowNotice(FromAnsi(error.what()), NoticeIcon::Error, Owner());
    return;
  }
  // One name for each entry that has a Record, in entry order; the pairing further down counts on
  // that order.
  std::vector<std::string> wanted;
  for (const request::THarEntry& entry : entries) {
    if (entry.Record) wanted.push_back(request::HarRecordName(entry));
  }
  // Notices come from entries without a Record too, so they can also accompany the message that
  // nothing was importable.
  QString notices;
  for (const request::THarEntry& entry : entries) {
    for (const std::string& line : request::HarEntryNotices(entry)) notices += QStringLiteral("\n• ") + FromAnsi(line);
  }
  if (wanted.empty()) {
    ShowNotice(QStringLiteral("HAR 文件中没有可以导入的请求。") + notices, NoticeIcon::Error, Owner());
    return;
  }
  // The window never replaces a record: a taken name gets " (2)".
  const std::vector<std::string> names =
      request::DistinctRecordNames(wanted, records::ReadRecordNames(*services_.DveIni), false);
  std::vector<records::RequestRecord> imported;
  for (const request::THarEntry& entry : entries) {
    if (!entry.Record) continue;
    imported.push_back(*entry.Record);
    // Entries without a Record have no name, so the index counts the records taken so far, not the
    // entries. With a first and third entry that have records and a second that has none, the
    // third is pushed as number 2 and takes names[1].
    imported.back().Name = names[imported.size() - 1];
  }
  records::WriteRecords(*services_.DveIni, imported);
  LoadDev();
  const QString count = QStringLiteral("已从 HAR 文件导入 %1 条记录").arg(imported.size());
  services_.FlashStatus(count);
  if (!notices.isEmpty()) ShowNotice(count + QStringLiteral("。请注意：") + notices, NoticeIcon::Information, Owner());
}

}  // namespace quillmox::gui
