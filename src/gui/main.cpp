#include <QStandardPaths>

#include "app/MainForm.h"
#include "app/ProgramDirectory.h"
#include "app/QuillmoxApplication.h"
#include "request/WorkerBridge.h"
#include "update/UpMainU.h"

int main(int argc, char** argv) {
  quillmox::gui::TQuillmoxApplication application(argc, argv);
  const std::filesystem::path programDirectory = quillmox::app::ChooseProgramDirectory(
      QCoreApplication::applicationDirPath().toStdString(),
      QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString());
  quillmox::gui::SetStartupUpdateSettings(quillmox::update::BuildUpdateSettings());
  quillmox::gui::TMainFormOptions options;
  options.ProgramDirectory = programDirectory;
  quillmox::gui::TMainForm form(std::move(options));
  form.show();
  return quillmox::gui::EndProcess(application.exec());
}
