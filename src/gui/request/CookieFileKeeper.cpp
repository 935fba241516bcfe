#include "gui/request/CookieFileKeeper.h"

#include <QCoreApplication>
#include <memory>
#include <string>

#include "core/app/IniFile.h"
#include "core/app/ProxyConfig.h"
#include "core/app/StartupFiles.h"
#include "core/request/CookieFileStore.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/WindowServices.h"

namespace quillmox::gui {
namespace {

const QString kSeparator(76, u'-');
// Enough to show what is wrong with a file; a file of many bad lines names the rest by their count.
constexpr std::size_t kListedSkippedLines = 10;

const std::string& SaveCookiesKey() {
  static const std::string key = ToAnsi(QStringLiteral("保存Cookie"));
  return key;
}

QString ProblemText(request::TCookieLineProblem problem) {
  switch (problem) {
    case request::TCookieLineProblem::FieldCount:
      return QStringLiteral("不是以Tab分隔的7个字段");
    case request::TCookieLineProblem::Flag:
      return QStringLiteral("TRUE/FALSE 字段有误");
    case request::TCookieLineProblem::Path:
      return QStringLiteral("路径不以 / 开头");
    case request::TCookieLineProblem::Expiry:
      return QStringLiteral("过期时间不是整数秒");
    case request::TCookieLineProblem::Empty:
      return QStringLiteral("域名有误或名称为空");
    case request::TCookieLineProblem::ControlCharacter:
      return QStringLiteral("含控制字符");
    case request::TCookieLineProblem::PublicSuffix:
      return QStringLiteral("Domain 是公共后缀");
  }
  return QStringLiteral("未能识别");
}

}  // namespace

TCookieFileKeeper::TCookieFileKeeper(TWindowServices& services, QObject* parent)
    : QObject(parent), services_(services) {
  timer_.setInterval(kCheckInterval);
  connect(&timer_, &QTimer::timeout, this, [this] { WriteChanged(); });
  // The program may end without the window's destruction (workers still waiting for an answer):
  // what changed since the last look is written here.
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
    try {
      if (services_.CookieFile) services_.CookieFile->WriteIfChanged();
    } catch (...) {
      // The event loop is over and nothing can be shown; the file keeps the last write that worked.
    }
  });
}

bool TCookieFileKeeper::SettingOn() const {
  return services_.ConfigIni->ReadString(app::OptionsSection(), SaveCookiesKey()) == "1";
}

void TCookieFileKeeper::Start() {
  if (!SettingOn()) return;
  auto store =
      std::make_unique<request::TCookieFileStore>(services_.ProgramDirectory / app::kCookiesTxtName, services_.Jar());
  std::vector<request::TSkippedCookieLine> skipped;
  try {
    skipped = store->Load();
  } catch (const std::exception& error) {
    // Written over, the file would be lost to whatever it is; the user may turn the setting off
    // and on to have the jar written there all the same.
    services_.AppendLog(QStringLiteral("〖报错〗未读入Cookies.txt，本次运行不会改写它：") + FromAnsi(error.what()) +
                        QStringLiteral("\r\n") + kSeparator);
    return;
  }
  for (std::size_t i = 0; i < skipped.size() && i < kListedSkippedLines; ++i) {
    services_.AppendLog(QStringLiteral("〖未读入〗Cookies.txt 第 %1 行：").arg(skipped[i].Line) +
                        ProblemText(skipped[i].Problem));
  }
  if (skipped.size() > kListedSkippedLines) {
    services_.AppendLog(QStringLiteral("〖未读入〗Cookies.txt 另有 %1 行").arg(skipped.size() - kListedSkippedLines));
  }
  if (!skipped.empty()) services_.AppendLog(kSeparator);
  services_.CookieFile = std::move(store);
  timer_.start();
}

void TCookieFileKeeper::Turn(bool on) {
  services_.ConfigIni->WriteString(app::OptionsSection(), SaveCookiesKey(), on ? "1" : "0");
  if (!on) {
    timer_.stop();
    services_.CookieFile.reset();
    return;
  }
  services_.CookieFile =
      std::make_unique<request::TCookieFileStore>(services_.ProgramDirectory / app::kCookiesTxtName, services_.Jar());
  timer_.start();
  // A write that fails throws to the handler's guard; the next change is tried again.
  services_.CookieFile->Write();
}

void TCookieFileKeeper::WriteChanged() {
  if (!services_.CookieFile) return;
  try {
    services_.CookieFile->WriteIfChanged();
  } catch (const std::exception& error) {
    services_.FlashStatus(QStringLiteral("Cookie未能保存：") + FromAnsi(error.what()));
  }
}

}  // namespace quillmox::gui
