// Start-up step 13: the update check, and where it looks.
#include <QPointer>
#include <atomic>
#include <thread>

#include "core/request/MyQQ.h"
#include "gui/update/UiMailbox.h"
#include "gui/update/UpMainU.h"

namespace quillmox::gui {
namespace {
std::atomic<int> finishedChecks{0};
// Set and read on the window thread.
std::optional<update::TUpdateSettings>& StartupSettings() {
  static std::optional<update::TUpdateSettings> settings;
  return settings;
}
}  // namespace

int FinishedUpdateChecks() { return finishedChecks.load(); }

void SetStartupUpdateSettings(std::optional<update::TUpdateSettings> settings) {
  StartupSettings() = std::move(settings);
}

void RunUpdateCheck(const std::filesystem::path& programDirectory, const TShellActions& shell, QObject& mainWindow) {
  if (!StartupSettings()) return;
  TUpMainOptions window{.Info = {},
                        .Settings = *StartupSettings(),
                        .ProgramDirectory = programDirectory,
                        .Shell = shell,
                        .EndApplication = {},
                        .State = {}};
  // The fetch runs off the window thread: an unreachable server must not hold up the start.
  std::thread([form = std::make_shared<QPointer<QObject>>(&mainWindow), mailbox = TUiMailbox::ForApplication(),
               window = std::move(window)]() mutable {
    try {
      request::TMyQQ session(nullptr, nullptr);  // no cookie jar, no proxy
      const std::string text = session.Get(window.Settings.InfoUrl);
      if (auto info = update::ParseUpdateText(text, window.Settings.Marker)) {
        window.Info = std::move(*info);
        mailbox->Post([form, window = std::move(window)]() mutable {
          if (*form) TUpMain::Open(std::move(window));
        });
      }
    } catch (...) {
      // Every failure of the check is silent.
    }
    finishedChecks.fetch_add(1);
  }).detach();
}

}  // namespace quillmox::gui
