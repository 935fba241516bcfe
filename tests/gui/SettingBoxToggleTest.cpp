// The check boxes that keep a setting in Config.ini take every change the user makes, also the
// toggle an assistive tool does through the accessibility interface (a screen reader's "Toggle",
// which emits no click), and the start-up that fills them from Config.ini writes nothing.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "core/app/AnswerConfig.h"
#include "core/app/IniFile.h"
#include "core/app/ProxyConfig.h"
#include "core/history/HistoryConfig.h"
#include "core/request/DveThread.h"
#include "core/text/AnsiText.h"
#include "gui/app/QuillmoxApplication.h"

using namespace quillmox;

class SettingBoxToggleTest : public QObject {
  Q_OBJECT

  struct TBox {
    const char* ObjectName;
    std::string Key;  // in the section 选项
  };
  static std::vector<TBox> Boxes() {
    return {{"CheckBoxAutoCharset", app::AutoCharsetKey()},
            {"CheckBoxSaveHistory", history::SaveHistoryKey()},
            {"CheckBoxSaveCookies", text::UnicodeToAnsi(u"保存Cookie")}};
  }

  static void Toggle(QCheckBox* box) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
    QVERIFY(accessible != nullptr);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    QVERIFY(actions != nullptr);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
  }

 private slots:
  void aToggleThroughTheAccessibleInterfaceIsKept() {
    for (const TBox& named : Boxes()) {
      quillmox::testing::TTestWindow window;
      window.Open();
      auto* box = window.Control<QCheckBox>(named.ObjectName);
      const app::TIniFile config(window / "Config.ini");
      QVERIFY2(!box->isChecked(), named.ObjectName);
      QVERIFY2(!config.ValueExists(app::OptionsSection(), named.Key), named.ObjectName);
      Toggle(box);
      QVERIFY2(box->isChecked(), named.ObjectName);
      QCOMPARE(app::TIniFile(window / "Config.ini").ReadString(app::OptionsSection(), named.Key), std::string("1"));
      Toggle(box);
      QCOMPARE(app::TIniFile(window / "Config.ini").ReadString(app::OptionsSection(), named.Key), std::string("0"));
      // Filled from Config.ini at the next start, which writes nothing back.
      Toggle(box);
      window.Close();
      const auto before = std::filesystem::last_write_time(window / "Config.ini");
      window.Open();
      QVERIFY2(window.Control<QCheckBox>(named.ObjectName)->isChecked(), named.ObjectName);
      QCOMPARE(std::filesystem::last_write_time(window / "Config.ini"), before);
      QTRY_COMPARE_WITH_TIMEOUT(request::TDveThread::Running(), 0, 10000);
    }
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication app(argc, argv);
  SettingBoxToggleTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "SettingBoxToggleTest.moc"
