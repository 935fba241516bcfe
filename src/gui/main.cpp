/*
 * Starts the window program: chooses its directory, hands over the update settings, shows the main
 * form and runs the event loop.
 */
#include <QStandardPaths>

#include "core/app/ProgramDirectory.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/request/WorkerBridge.h"
#include "gui/update/UpMainU.h"
#include "gui/window/MainForm.h"

int main(int argc, char** argv) {
  // Made first, since applicationDirPath and the Qt data location below depend on the application
  // object.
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
