#pragma once
// 保存Cookie: the shared jar kept in Cookies.txt of the program directory between runs of the
// window (core/request/CookieFileStore.h). With the setting on, the file is read into the jar at
// start; the jar is written when it has changed, looked at every 1.5 s rather than at every answer,
// and once more when the event loop ends (the services write it a last time when they go).
// Turned on, the setting writes the jar at once; turned off, it leaves the file as it is.
#include <QObject>
#include <QTimer>

namespace quillmox::gui {

struct TWindowServices;

class TCookieFileKeeper : public QObject {
  Q_OBJECT

 public:
  static constexpr int kCheckInterval = 1500;  // ms between looks at the jar's generation

  // The setting is 保存Cookie of Config.ini's section 选项, the file services.CookieFile.
  explicit TCookieFileKeeper(TWindowServices& services, QObject* parent = nullptr);

  bool SettingOn() const;
  // Start-up step 14, after the jar is made: with the setting on, the file's cookies into the jar.
  // A file that cannot be read (no cookie file, no regular file, too large) is named in the log and
  // neither read nor written in this run; lines that gave no cookie are listed in the log.
  void Start();
  // The setting turned on or off by the user, written to Config.ini.
  void Turn(bool on);

 private:
  void WriteChanged();  // the timer's: a write that fails is told in the status bar

  TWindowServices& services_;
  QTimer timer_;
};

}  // namespace quillmox::gui
