// The result panes' menu through the real widgets: captions and visibility, conversions between the
// panes, clipboard, symbol table, the timestamp items and the AES commands.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <chrono>
#include <memory>

#include "GuiTestSupport.h"
#include "core/crypto/AES.h"
#include "core/text/Timestamps.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/MainForm.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/app/SettingsPage.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::AcceptDialog;
using quillmox::testing::ModalAnswerer;
using quillmox::testing::RecordedShell;
using quillmox::testing::TempDir;

class ConversionMenuTest : public QObject {
  Q_OBJECT

  TempDir dir_;
  RecordedShell shell_;
  std::unique_ptr<gui::TMainForm> form_;

  // Opens the menu as a right click over the pane does, then closes it again.
  void OpenMenuOver(gui::TTextPane* pane) {
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, pane->viewport()->mapToGlobal(at));
    QApplication::sendEvent(pane->viewport(), &event);
    QVERIFY(form_->PopupMemoB->isVisible());
    QCOMPARE(form_->MenuPane, pane);
    form_->PopupMemoB->hide();
  }

  QStringList VisibleCaptions() const {
    QStringList captions;
    for (QAction* action : form_->PopupMemoB->actions()) {
      if (action->isVisible()) captions << (action->isSeparator() ? QString("-") : action->text());
    }
    return captions;
  }

 private slots:
  void init() {
    form_ = quillmox::testing::NewTestForm(dir_.path(), shell_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  void captionsAndVisibilityFollowThePane() {
    OpenMenuOver(form_->Memo41);
    QCOMPARE(VisibleCaptions(),
             (QStringList{" 清空[&D]", " 全部复制[&C]", "-", " 取当前时间戳", " 时间戳转日期", " 时间戳转倒计时", "-",
                          " ←AnsiToUtf8", " ←Utf8ToAnsi", " ←URL编码", " ←URL编码2", " ←URL解码", " ←UniCodeToGB",
                          " ←UniCodeToCN", " ←Base64加密", " ←Base64解密", " ←AES加密", " ←AES解密", " ←HTML转义"}));
    OpenMenuOver(form_->Memo39);
    QCOMPARE(VisibleCaptions(),
             (QStringList{" 清空[&D]", " 全部复制[&C]", "-", " →AnsiToUtf8", " →Utf8ToAnsi", " →URL编码", " →URL编码2",
                          " →URL解码", " →UniCodeToGB", " →UniCodeToCN", " →Base64加密", " →Base64解密", " →AES加密",
                          " →AES解密", " →HTML转义", " 常用符号UniCode"}));
    for (QAction* action : {form_->N4, form_->N5, form_->N1}) QVERIFY(!action->icon().isNull());
    // Opened over anything else, no pane is recorded.
    form_->PopupMemoBPopup(form_->Edit48);
    QVERIFY(form_->MenuPane == nullptr);
  }

  void conversionsReplaceTheOtherPane() {
    form_->Memo39->setPlainText("中文");
    form_->Memo41->setPlainText("old text");
    OpenMenuOver(form_->Memo39);
    form_->URLEncode21->trigger();
    QCOMPARE(form_->Memo41->toPlainText(), QString("%D6%D0%CE%C4"));
    QCOMPARE(form_->Memo39->toPlainText(), QString("中文"));

    form_->Memo39->clear();
    OpenMenuOver(form_->Memo41);
    form_->URLdecode1->trigger();
    QCOMPARE(form_->Memo39->toPlainText(), QString("中文"));

    form_->Memo39->setPlainText("中");
    OpenMenuOver(form_->Memo39);
    form_->N7->trigger();
    QCOMPARE(form_->Memo41->toPlainText(), gui::FromAnsi(std::string("\xE4\xB8\xAD")));
    QVERIFY(form_->Memo41->toPlainText().startsWith(QString("涓")));

    const struct {
      QAction* item;
      const char* source;
      const char* result;
    } cases[] = {
        {form_->Utf8ToAnsi2, "a b(中)", "a+b(%D6%D0)"},
        {form_->Utf8ToAnsi3, "&#20013;&#25991;", "中文"},
        {form_->Utf8ToAnsi4, "\\u4e2d\\u6587", "中文"},
        {form_->Base641, "中文", "1tDOxA=="},
        {form_->Base642, "1tDOxA==", "中文"},
        {form_->H1, " &lt;b&gt;&amp;&quot; ", "<b>&\""},
        {form_->N7, "😀", "?"},  // what GBK lacks is read as '?'
    };
    for (const auto& c : cases) {
      form_->Memo39->setPlainText(QString::fromUtf8(c.source));
      OpenMenuOver(form_->Memo39);
      c.item->trigger();
      QCOMPARE(form_->Memo41->toPlainText(), QString::fromUtf8(c.result));
    }
    form_->Memo41->setPlainText(gui::FromAnsi(std::string("\xE4\xB8\xAD\xE6\x96\x87")));
    OpenMenuOver(form_->Memo41);
    form_->Utf8ToAnsi1->trigger();
    QCOMPARE(form_->Memo39->toPlainText(), QString("中文"));
  }

  // The panes' lines reach the codecs with the program's CR LF, and a CR LF result is a line break.
  void lineBreaksGoToTheCodecsAsCrLfAndComeBackAsLineBreaks() {
    form_->Memo39->setPlainText("a\nb");
    OpenMenuOver(form_->Memo39);
    form_->URLEncode21->trigger();
    QCOMPARE(form_->Memo41->toPlainText(), QString("%61%0D%0A%62"));
    form_->Memo39->clear();
    OpenMenuOver(form_->Memo41);
    form_->URLdecode1->trigger();
    QCOMPARE(form_->Memo39->lineCount(), 2);
    QCOMPARE(form_->Memo39->toPlainText(), QString("a\nb"));
    // Encoded again, the decoded CR is still there.
    form_->Memo41->clear();
    OpenMenuOver(form_->Memo39);
    form_->URLEncode21->trigger();
    QCOMPARE(form_->Memo41->toPlainText(), QString("%61%0D%0A%62"));

    testing::Control<QComboBox>(*form_, "ComboBox2")->setCurrentIndex(1);
    testing::Control<QComboBox>(*form_, "ComboBox4")->setCurrentIndex(0);
    form_->Memo39->setPlainText("第一行\n第二行");
    OpenMenuOver(form_->Memo39);
    form_->AES1->trigger();
    const std::string expected =
        crypto::AESEncryptText(gui::ToAnsi("第一行\r\n第二行"), crypto::kDefaultAESKeyText,
                               crypto::IVFromText(crypto::kDefaultAESIVText), crypto::aeHex, crypto::aks128);
    QCOMPARE(form_->Memo41->toPlainText(), gui::FromAnsi(expected));
    form_->Memo39->clear();
    OpenMenuOver(form_->Memo41);
    form_->AES2->trigger();
    QCOMPARE(form_->Memo39->toPlainText(), QString("第一行\n第二行"));
  }

  void aFailedUrlDecodeLeavesTheTargetPane() {
    form_->Memo39->setPlainText("100%");
    form_->Memo41->setPlainText("keep me");
    OpenMenuOver(form_->Memo39);
    ModalAnswerer answerer(AcceptDialog);
    form_->URLdecode1->trigger();
    QCOMPARE(answerer.texts, QStringList{"Invalid hex digit in URL."});
    QCOMPARE(answerer.titles, QStringList{"Quillmox 2018"});
    QCOMPARE(form_->Memo41->toPlainText(), QString("keep me"));
  }

  void clearCopyAndSymbols() {
    form_->Memo41->setPlainText("复制 😀 this");
    OpenMenuOver(form_->Memo41);
    form_->N5->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("复制 ? this"));
    QCOMPARE(form_->RzStatusPane2->text(), QString("已复制到剪贴板"));
    form_->N4->trigger();
    QVERIFY(form_->Memo41->toPlainText().isEmpty());

    form_->Memo39->setPlainText("the request log");
    OpenMenuOver(form_->Memo39);
    form_->N101->trigger();
    const QStringList lines = form_->Memo39->toPlainText().split('\n');
    QCOMPARE(lines.size(), 31);
    QCOMPARE(lines[0],
             QString("(在聊天输入窗或文档编辑窗，按住Alt键，输入以下UniCode十进制数字，然后松开Alt键即可。)"));
    QVERIFY(lines[1].isEmpty());
    QVERIFY(lines[2].startsWith(QString("0153　™")));
    QVERIFY(lines[2].contains(QString("0169　©")));
    QVERIFY(lines[28].contains(QString("13269　㏕")));
    QCOMPARE(lines[30], QString("21328　卐"));
    QVERIFY(!form_->Memo39->toPlainText().contains("the request log"));
  }

  void timestampItems() {
    using namespace std::chrono;
    form_->Clock = [] { return system_clock::time_point(milliseconds(1545024000123)); };
    OpenMenuOver(form_->Memo41);
    form_->N1->trigger();
    QCOMPARE(form_->Memo41->toPlainText(), QString("1545024000123\n2018-12-17 13:20:00:123"));

    form_->Memo41->clear();
    for (const char* field : {"1545024000", "1545024000000", "1545024000123"}) {
      form_->Edit48->setText(field);
      form_->N12->trigger();
    }
    form_->Edit48->clear();
    QCOMPARE(form_->Label3->text(), QString("0"));
    form_->N12->trigger();
    QCOMPARE(form_->Edit48->text(), QString("0"));
    QCOMPARE(form_->Label3->text(), QString("1"));
    QCOMPARE(form_->Memo41->toPlainText(), QString("2018-12-17 13:20:00:000\n2018-12-17 13:20:00:000\n"
                                                   "2018-12-17 13:20:00:123\n1970-01-01 08:00:00:000"));

    form_->Memo41->clear();
    form_->Edit48->setText("abc");
    {
      ModalAnswerer answerer(AcceptDialog);
      form_->N12->trigger();
      QCOMPARE(answerer.texts, QStringList{"'0.abc' is not a valid floating point value."});
    }
    QVERIFY(form_->Memo41->toPlainText().isEmpty());

    QStringList expected;
    for (const auto& [field, shown] :
         std::initializer_list<std::pair<const char*, const char*>>{{"999", "剩余：999 毫秒"},
                                                                    {"1000", "剩余：1秒0毫秒"},
                                                                    {"61001", "剩余：1分1秒1毫秒"},
                                                                    {"90061001", "剩余：25小时1分1秒1毫秒"},
                                                                    {"-5", "剩余：-5 毫秒"},
                                                                    {"0", "剩余：-"},
                                                                    {"", "剩余：-"},
                                                                    {"12a", "剩余：-"}}) {
      form_->Edit48->setText(field);
      form_->N13->trigger();
      expected << QString::fromUtf8(shown);
    }
    QCOMPARE(form_->Memo41->toPlainText(), expected.join('\n'));

    form_->Edit48->setText("中a");
    QCOMPARE(form_->Label3->text(), QString("3"));
  }

  void aesRoundTripsThroughThePanes() {
    const QString plain = QString("中文 plain text, 16+ bytes long");
    for (const int encoding : {0, 1}) {
      for (const int size : {0, 1, 2}) {
        testing::Control<QComboBox>(*form_, "ComboBox2")->setCurrentIndex(encoding);
        testing::Control<QComboBox>(*form_, "ComboBox4")->setCurrentIndex(size);
        form_->Memo39->setPlainText(plain);
        form_->Memo41->clear();
        OpenMenuOver(form_->Memo39);
        form_->AES1->trigger();
        const QString cipher = form_->Memo41->toPlainText();
        QVERIFY(!cipher.isEmpty());
        if (encoding == 1) {
          QCOMPARE(cipher, cipher.toUpper());
          QCOMPARE(cipher.size(), 2 * 32);                // 31 bytes of GBK text, padded to two blocks
          form_->Memo41->setPlainText(cipher.toLower());  // lower-case hex decrypts the same
        }
        form_->Memo39->clear();
        OpenMenuOver(form_->Memo41);
        form_->AES2->trigger();
        QCOMPARE(form_->Memo39->toPlainText(), plain);
      }
    }
    // The published example of the settings' start values: an empty pane gives one block.
    testing::Control<QComboBox>(*form_, "ComboBox2")->setCurrentIndex(0);
    testing::Control<QComboBox>(*form_, "ComboBox4")->setCurrentIndex(0);
    form_->Memo39->clear();
    OpenMenuOver(form_->Memo39);
    form_->AES1->trigger();
    QCOMPARE(form_->Memo41->toPlainText().size(), 24);
  }

  void aesKeyAndIvFieldsDriveTheCommands() {
    QCOMPARE(testing::Control<QLineEdit>(*form_, "Edit3")->text(), QString("7e1c9a4f2b8d6053"));
    QCOMPARE(testing::Control<QLineEdit>(*form_, "Edit4")->text(), QString("7e1c9a4f2b8d6053"));
    QVERIFY(!testing::Control<QComboBox>(*form_, "ComboBox3")->isEnabled());
    QVERIFY(!testing::Control<QComboBox>(*form_, "ComboBox1")->isEnabled());
    QCOMPARE(testing::Control<QComboBox>(*form_, "ComboBox1")->currentText(), QString("PKCS5Padding"));
    QCOMPARE(testing::Control<QGroupBox>(*form_, "GroupBoxAes")->title(), QString(" AES算法设置 "));
    QCOMPARE(testing::Control<QWidget>(*form_, "TabSheet1")
                 ->layout()
                 ->indexOf(testing::Control<QGroupBox>(*form_, "GroupBoxAes")),
             1);

    form_->Memo39->setPlainText("secret");
    form_->Memo41->setPlainText("unchanged");
    OpenMenuOver(form_->Memo39);
    testing::Control<QLineEdit>(*form_, "Edit3")->clear();
    testing::Control<QLineEdit>(*form_, "Edit4")->setText("short");  // both wrong: the key is checked first
    for (QAction* item : {form_->AES1, form_->AES2}) {
      item->trigger();
      QCOMPARE(form_->RzStatusPane2->text(), QString("错误：AES的密钥设置不能为空！"));
    }
    testing::Control<QLineEdit>(*form_, "Edit3")->setText("k");
    testing::Control<QLineEdit>(*form_, "Edit4")->setText("123456789012345");  // 15 bytes
    for (QAction* item : {form_->AES1, form_->AES2}) {
      item->trigger();
      QCOMPARE(form_->RzStatusPane2->text(), QString("错误：AES的初始向量长度至少16字节！"));
    }
    QCOMPARE(form_->Memo41->toPlainText(), QString("unchanged"));

    // Only the first 16 bytes of the IV count; the fields are mirrored into the settings values.
    testing::Control<QLineEdit>(*form_, "Edit4")->setText("1234567890123456");
    form_->AES1->trigger();
    const QString first = form_->Memo41->toPlainText();
    testing::Control<QLineEdit>(*form_, "Edit4")->setText("1234567890123456 and more");
    QCOMPARE(testing::Control<gui::TSettingsPage>(*form_, "TabSheet1")->AesIvText,
             std::string("1234567890123456 and more"));
    form_->AES1->trigger();
    QCOMPARE(form_->Memo41->toPlainText(), first);
    testing::Control<QLineEdit>(*form_, "Edit3")->setText("other key");
    QCOMPARE(testing::Control<gui::TSettingsPage>(*form_, "TabSheet1")->AesKeyText, std::string("other key"));
    form_->AES1->trigger();
    QVERIFY(form_->Memo41->toPlainText() != first);

    // A cipher text of 15 bytes: the error box, the target pane unchanged.
    form_->Memo41->setPlainText("MTIzNDU2Nzg5MDEyMzQ1");
    form_->Memo39->setPlainText("left as it was");
    OpenMenuOver(form_->Memo41);
    ModalAnswerer answerer(AcceptDialog);
    form_->AES2->trigger();
    QCOMPARE(answerer.texts, QStringList{"Invalid buffer size for decryption."});
    QCOMPARE(form_->Memo39->toPlainText(), QString("left as it was"));
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  ConversionMenuTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ConversionMenuTest.moc"
