#pragma once
// What the window's pages share: the program's directory and files, the proxy settings and the
// cookie jar every request reads, the status bar's flash, the log, and the desktop's actions. The
// window owns one and hands it to each page it builds; this header needs no widget.
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/records/SecretValues.h"
#include "core/request/ConnectionChoices.h"
#include "core/request/ProxySettings.h"

namespace quillmox::app {
class TIniFile;
}
namespace quillmox::request {
class TCookieFileStore;
class TCookieJar;
class TSessionValues;
}  // namespace quillmox::request

namespace quillmox::gui {

// What the window asks of the desktop; tests replace these so that nothing is really opened.
struct TShellActions {
  std::function<void(const QString& url)> OpenUrl;           // shell "open" of an address
  std::function<void(const QString& program)> StartProgram;  // start an executable anew
};
TShellActions DesktopShellActions();

struct TWindowServices {
  TWindowServices();
  ~TWindowServices();
  TWindowServices(const TWindowServices&) = delete;
  TWindowServices& operator=(const TWindowServices&) = delete;

  std::filesystem::path ProgramDirectory;
  TShellActions Shell;
  std::unique_ptr<app::TIniFile> ConfigIni;  // Config.ini: proxy options and constants (start-up step 7)
  std::unique_ptr<app::TIniFile> DveIni;     // Dve.ini: saved request records (start-up step 7)
  // Start-up step 7, and before the pages are built: Config.ini and Dve.ini in the program directory.
  void OpenProfileFiles();
  // What every session operation reads, from whichever thread it runs on.
  request::TProxySettingsStore ProxySettings;
  // The settings page's HTTP version and connection reuse, which each run takes when it starts
  // (window thread only).
  request::TConnectionSettings Connection;
  // The one cookie jar of every request run and of the cookie commands, made by start-up step 14.
  std::unique_ptr<request::TCookieJar> CookieJar;
  void CreateCookieJar();  // start-up step 14: a new, empty jar
  // The jar, made here should a start-up step have failed before step 14.
  request::TCookieJar& Jar();
  // Cookies.txt while 保存Cookie is on (gui/request/CookieFileKeeper.h); written a last time when
  // the services go, after the request runs have ended.
  std::unique_ptr<request::TCookieFileStore> CookieFile;

  // The values of the secret constants, which the constants page keeps in the secret store and
  // every request run reads.
  records::TSecretValues SecretConstants;
  // The values the runs' 提取 rules took from answers, for every later run of the window; never
  // written to a file unless the constants page saves one into the table.
  std::shared_ptr<request::TSessionValues> SessionValues;

  // A text in the middle status pane for 1500 ms; returns at once.
  std::function<void(const QString& text)> FlashStatus;
  // One entry at the end of the log (Memo39); CR LF inside starts a further line.
  std::function<void(const QString& entry)> AppendLog;
};

}  // namespace quillmox::gui
