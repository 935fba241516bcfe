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

#include "GuiTestSupport.h"
#include "core/crypto/AES.h"
#include "core/text/Timestamps.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/app/SettingsPage.h"
#include "gui/text/ResultPanes.h"
#include "gui/window/MainForm.h"

using namespace quillmox;
using quillmox::testing::AcceptDialog;
using quillmox::testing::ModalAnswerer;

// A test puts text into one pane, opens the menu over it and triggers an item; a conversion then
// writes its result into the other pane. Triggering works on the pane recorded at the last
// opening, so OpenMenuOver has to be called again whenever the source changes sides.
class ConversionMenuTest : public QObject {
  Q_OBJECT

  quillmox::testing::TTestWindow window_;
  // Both pointers are fetched anew by init, as each test opens the window again; they are not to
  // be used after cleanup.
  gui::TTextPane* left_ = nullptr;   // Memo39
  gui::TTextPane* right_ = nullptr;  // Memo41

  gui::TResultPanes* Panes() const { return window_.Control<gui::TResultPanes>("ResultPanes"); }
  QMenu* Menu() const { return window_.Control<QMenu>("PopupMemoB"); }
  // Items are found by object name, because their captions change with the pane the menu is opened
  // over.
  QAction* Item(const char* name) const { return window_.Control<QAction>(name); }
  QLineEdit* Field(const char* name) const { return window_.Control<QLineEdit>(name); }
  QComboBox* List(const char* name) const { return window_.Control<QComboBox>(name); }
  QString StatusText() const { return window_.Control<QLabel>("RzStatusPane2")->text(); }
  gui::TSettingsPage* Settings() const { return window_.Control<gui::TSettingsPage>("TabSheet1"); }

  // Opens the menu as a right click over the pane does, then closes it again.
  void OpenMenuOver(gui::TTextPane* pane) {
    // The event goes straight to the viewport, the part of a text pane that receives the mouse,
    // and sendEvent returns after it was handled, so the menu can be checked at once. Hiding the
    // menu keeps MenuPane, which the items triggered afterwards depend on. A failed check here
    // leaves this helper but not the calling test.
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, pane->viewport()->mapToGlobal(at));
    QApplication::sendEvent(pane->viewport(), &event);
    QVERIFY(Menu()->isVisible());
    QCOMPARE(Panes()->MenuPane, pane);
    Menu()->hide();
  }

  // Separators are listed as "-", so that the expected lists also show where the groups are
  // divided and that a hidden group takes its separator along.
  QStringList VisibleCaptions() const {
    QStringList captions;
    for (QAction* action : Menu()->actions()) {
      if (action->isVisible()) captions << (action->isSeparator() ? QString("-") : action->text());
    }
    return captions;
  }

 private slots:
  void init() {
    window_.Open().show();
    // Waits until the window is really on the screen, since the tests open a popup menu over its
    // panes.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    left_ = window_.Log();
    right_ = window_.Control<gui::TTextPane>("Memo41");
  }
  void cleanup() { window_.Close(); }

  void captionsAndVisibilityFollowThePane() {
    // The arrows point to the pane that receives the result. The three timestamp items belong to
    // the right pane and the symbol table to the left one.
    OpenMenuOver(right_);
    QCOMPARE(VisibleCaptions(), (QStringList{" 清空[&D]",     " 全部复制[&C]", " 撤销替换[&Z]",   "-",
                                             " 取当前时间戳", " 时间戳转日期", " 时间戳转倒计时", "-",
                                             " ←AnsiToUtf8",  " ←Utf8ToAnsi",  " ←URL编码",       " ←URL编码2",
                                             " ←URL解码",     " ←UniCodeToGB", " ←UniCodeToCN",   " ←Base64加密",
                                             " ←Base64解密",  " ←AES加密",     " ←AES解密",       " ←HTML转义"}));
    OpenMenuOver(left_);
    QCOMPARE(VisibleCaptions(),
             (QStringList{" 清空[&D]", " 全部复制[&C]", " 撤销替换[&Z]", "-", " →AnsiToUtf8", " →Utf8ToAnsi",
                          " →URL编码", " →URL编码2", " →URL解码", " →UniCodeToGB", " →UniCodeToCN", " →Base64加密",
                          " →Base64解密", " →AES加密", " →AES解密", " →HTML转义", " 常用符号UniCode"}));
    for (const char* item : {"N4", "N5", "N1"}) QVERIFY(!Item(item)->icon().isNull());
    // Opened over anything else, no pane is recorded.
    Panes()->PopupMemoBPopup(Field("Edit48"));
    // An earlier pane must not stay recorded, so the pointer is reset instead of merely not being
    // set.
    QVERIFY(Panes()->MenuPane == nullptr);
  }

  void conversionsReplaceTheOtherPane() {
    left_->setPlainText("中文");
    right_->setPlainText("old text");
    OpenMenuOver(left_);
    Item("URLEncode21")->trigger();
    // The text is encoded from its GBK bytes: D6 D0 for the first character and CE C4 for the
    // second. The old text of the target is replaced, not added to.
    QCOMPARE(right_->toPlainText(), QString("%D6%D0%CE%C4"));
    QCOMPARE(left_->toPlainText(), QString("中文"));

    // Emptied so that the text found there afterwards can come only from decoding the right pane.
    left_->clear();
    OpenMenuOver(right_);
    Item("URLdecode1")->trigger();
    QCOMPARE(left_->toPlainText(), QString("中文"));

    left_->setPlainText("中");
    OpenMenuOver(left_);
    Item("N7")->trigger();
    // The character's three UTF-8 bytes are shown as if they were GBK: E4 B8 make one other
    // character, and AD is left over without a partner.
    QCOMPARE(right_->toPlainText(), gui::FromAnsi(std::string("\xE4\xB8\xAD")));
    QVERIFY(right_->toPlainText().startsWith(QString("涓")));

    // Each row is converted from the left pane to the right one. The first shows a space becoming
    // '+' while letters and brackets stay; Base64 works on the GBK bytes, so four bytes give eight
    // characters; the HTML row also loses its outer spaces.
    const struct {
      const char* item;
      const char* source;
      const char* result;
    } cases[] = {
        {"Utf8ToAnsi2", "a b(中)", "a+b(%D6%D0)"},
        {"Utf8ToAnsi3", "&#20013;&#25991;", "中文"},
        {"Utf8ToAnsi4", "\\u4e2d\\u6587", "中文"},
        {"Base641", "中文", "1tDOxA=="},
        {"Base642", "1tDOxA==", "中文"},
        {"H1", " &lt;b&gt;&amp;&quot; ", "<b>&\""},
        {"N7", "😀", "?"},  // what GBK lacks is read as '?'
    };
    for (const auto& c : cases) {
      left_->setPlainText(QString::fromUtf8(c.source));
      OpenMenuOver(left_);
      Item(c.item)->trigger();
      QCOMPARE(right_->toPlainText(), QString::fromUtf8(c.result));
    }
    // The way back: six UTF-8 bytes, shown as three GBK pairs, are read as UTF-8 again and give
    // two characters.
    right_->setPlainText(gui::FromAnsi(std::string("\xE4\xB8\xAD\xE6\x96\x87")));
    OpenMenuOver(right_);
    Item("Utf8ToAnsi1")->trigger();
    QCOMPARE(left_->toPlainText(), QString("中文"));
  }

  // The panes' lines reach the codecs with the program's CR LF, and a CR LF result is a line break.
  void lineBreaksGoToTheCodecsAsCrLfAndComeBackAsLineBreaks() {
    // This item encodes letters too, so the result shows each byte that reached the codec: 61,
    // then 0D 0A for the line break, then 62.
    left_->setPlainText("a\nb");
    OpenMenuOver(left_);
    Item("URLEncode21")->trigger();
    QCOMPARE(right_->toPlainText(), QString("%61%0D%0A%62"));
    left_->clear();
    OpenMenuOver(right_);
    Item("URLdecode1")->trigger();
    // Two lines, not three: CR LF counts as one break.
    QCOMPARE(left_->lineCount(), 2);
    QCOMPARE(left_->toPlainText(), QString("a\nb"));
    // Encoded again, the decoded CR is still there.
    right_->clear();
    OpenMenuOver(left_);
    Item("URLEncode21")->trigger();
    QCOMPARE(right_->toPlainText(), QString("%61%0D%0A%62"));

    // Index 1 is hex output and index 0 the 128-bit key, matching aeHex and aks128 in the expected
    // value below.
    List("ComboBox2")->setCurrentIndex(1);
    List("ComboBox4")->setCurrentIndex(0);
    left_->setPlainText("第一行\n第二行");
    OpenMenuOver(left_);
    Item("AES1")->trigger();
    // Computed by the codec itself from text with CR LF, using the default key and IV that the
    // settings fields start with. A pane passing on a bare LF would give another cipher text.
    const std::string expected =
        crypto::AESEncryptText(gui::ToAnsi("第一行\r\n第二行"), crypto::kDefaultAESKeyText,
                               crypto::IVFromText(crypto::kDefaultAESIVText), crypto::aeHex, crypto::aks128);
    QCOMPARE(right_->toPlainText(), gui::FromAnsi(expected));
    left_->clear();
    OpenMenuOver(right_);
    Item("AES2")->trigger();
    QCOMPARE(left_->toPlainText(), QString("第一行\n第二行"));
  }

  void aFailedUrlDecodeLeavesTheTargetPane() {
    // A percent sign with no hex digits after it can't be decoded.
    left_->setPlainText("100%");
    right_->setPlainText("keep me");
    OpenMenuOver(left_);
    // Made before the trigger, which doesn't return until the modal error box has been closed.
    ModalAnswerer answerer(AcceptDialog);
    Item("URLdecode1")->trigger();
    QCOMPARE(answerer.texts, QStringList{"Invalid hex digit in URL."});
    QCOMPARE(answerer.titles, QStringList{"Quillmox 2018"});
    QCOMPARE(right_->toPlainText(), QString("keep me"));
  }

  void clearCopyAndSymbols() {
    right_->setPlainText("复制 😀 this");
    OpenMenuOver(right_);
    Item("N5")->trigger();
    // The copy goes through the program's ANSI text, so the emoji, which GBK lacks, arrives as a
    // single '?'.
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("复制 ? this"));
    QCOMPARE(StatusText(), QString("已复制到剪贴板"));
    Item("N4")->trigger();
    QVERIFY(right_->toPlainText().isEmpty());

    left_->setPlainText("the request log");
    OpenMenuOver(left_);
    Item("N101")->trigger();
    const QStringList lines = left_->toPlainText().split('\n');
    // One line of instructions, an empty one, then the symbols from index 2 to 30.
    QCOMPARE(lines.size(), 31);
    QCOMPARE(lines[0],
             QString("(在聊天输入窗或文档编辑窗，按住Alt键，输入以下UniCode十进制数字，然后松开Alt键即可。)"));
    QVERIFY(lines[1].isEmpty());
    QVERIFY(lines[2].startsWith(QString("0153　™")));
    QVERIFY(lines[2].contains(QString("0169　©")));
    QVERIFY(lines[28].contains(QString("13269　㏕")));
    QCOMPARE(lines[30], QString("21328　卐"));
    // The table takes the place of the log instead of being added to it.
    QVERIFY(!left_->toPlainText().contains("the request log"));
  }

  void timestampItems() {
    using namespace std::chrono;
    // A fixed clock makes the result exact. 1545024000123 ms is 05:20:00.123 UTC on that day,
    // shown as 13:20 in UTC+8.
    Panes()->Clock = [] { return system_clock::time_point(milliseconds(1545024000123)); };
    OpenMenuOver(right_);
    Item("N1")->trigger();
    QCOMPARE(right_->toPlainText(), QString("1545024000123\n2018-12-17 13:20:00:123"));

    right_->clear();
    // Ten digits are taken as seconds and thirteen as milliseconds, so the first two values give
    // the same date. Each trigger adds a line to the pane.
    for (const char* field : {"1545024000", "1545024000000", "1545024000123"}) {
      Field("Edit48")->setText(field);
      Item("N12")->trigger();
    }
    Field("Edit48")->clear();
    QCOMPARE(window_.Control<QLabel>("Label3")->text(), QString("0"));
    Item("N12")->trigger();
    // An empty field is set to 0 and converted as such, which gives the start of 1970, 08:00 in
    // UTC+8.
    QCOMPARE(Field("Edit48")->text(), QString("0"));
    QCOMPARE(window_.Control<QLabel>("Label3")->text(), QString("1"));
    QCOMPARE(right_->toPlainText(), QString("2018-12-17 13:20:00:000\n2018-12-17 13:20:00:000\n"
                                            "2018-12-17 13:20:00:123\n1970-01-01 08:00:00:000"));

    right_->clear();
    Field("Edit48")->setText("abc");
    {
      ModalAnswerer answerer(AcceptDialog);
      Item("N12")->trigger();
      // The message quotes the field's text with "0." in front of it, and nothing is added to the
      // pane.
      QCOMPARE(answerer.texts, QStringList{"'0.abc' is not a valid floating point value."});
    }
    QVERIFY(right_->toPlainText().isEmpty());

    QStringList expected;
    // Hours are the largest unit: 90061001 ms is 25 hours (90000000), 1 minute (60000), 1 second
    // (1000) and 1 ms, with no days. Below one second, and for negative values, the plain
    // milliseconds are shown; zero, an empty field and text that is no number give "-".
    for (const auto& [field, shown] :
         std::initializer_list<std::pair<const char*, const char*>>{{"999", "剩余：999 毫秒"},
                                                                    {"1000", "剩余：1秒0毫秒"},
                                                                    {"61001", "剩余：1分1秒1毫秒"},
                                                                    {"90061001", "剩余：25小时1分1秒1毫秒"},
                                                                    {"-5", "剩余：-5 毫秒"},
                                                                    {"0", "剩余：-"},
                                                                    {"", "剩余：-"},
                                                                    {"12a", "剩余：-"}}) {
      Field("Edit48")->setText(field);
      Item("N13")->trigger();
      expected << QString::fromUtf8(shown);
    }
    QCOMPARE(right_->toPlainText(), expected.join('\n'));

    Field("Edit48")->setText("中a");
    // The label counts bytes of ANSI text, not characters: two for the Chinese character and one
    // for the letter.
    QCOMPARE(window_.Control<QLabel>("Label3")->text(), QString("3"));
  }

  void aesRoundTripsThroughThePanes() {
    const QString plain = QString("中文 plain text, 16+ bytes long");
    // Runs through both output encodings, 0 for Base64 and 1 for hex, with each of the three key
    // sizes.
    for (const int encoding : {0, 1}) {
      for (const int size : {0, 1, 2}) {
        List("ComboBox2")->setCurrentIndex(encoding);
        List("ComboBox4")->setCurrentIndex(size);
        left_->setPlainText(plain);
        right_->clear();
        OpenMenuOver(left_);
        Item("AES1")->trigger();
        const QString cipher = right_->toPlainText();
        QVERIFY(!cipher.isEmpty());
        if (encoding == 1) {
          // Hex output is in upper case, while decryption accepts either case.
          QCOMPARE(cipher, cipher.toUpper());
          QCOMPARE(cipher.size(), 2 * 32);         // 31 bytes of GBK text, padded to two blocks
          right_->setPlainText(cipher.toLower());  // lower-case hex decrypts the same
        }
        // Without this the plain text put here for encrypting would still be in the pane, and the
        // comparison would pass even if nothing was decrypted.
        left_->clear();
        OpenMenuOver(right_);
        Item("AES2")->trigger();
        QCOMPARE(left_->toPlainText(), plain);
      }
    }
    // The published example of the settings' start values: an empty pane gives one block.
    List("ComboBox2")->setCurrentIndex(0);
    List("ComboBox4")->setCurrentIndex(0);
    left_->clear();
    OpenMenuOver(left_);
    Item("AES1")->trigger();
    // Padding fills an empty text up to a whole block, and 16 bytes make 24 Base64 characters.
    QCOMPARE(right_->toPlainText().size(), 24);
  }

  void aesKeyAndIvFieldsDriveTheCommands() {
    QCOMPARE(Field("Edit3")->text(), QString("7e1c9a4f2b8d6053"));
    QCOMPARE(Field("Edit4")->text(), QString("7e1c9a4f2b8d6053"));
    // These two lists are shown but can't be changed.
    QVERIFY(!List("ComboBox3")->isEnabled());
    QVERIFY(!List("ComboBox1")->isEnabled());
    QCOMPARE(List("ComboBox1")->currentText(), QString("PKCS5Padding"));
    auto* group = window_.Control<QGroupBox>("GroupBoxAes");
    QCOMPARE(group->title(), QString(" AES算法设置 "));
    // Second in the page's column of groups, which the page scrolls.
    QVERIFY(window_.Control<QWidget>("TabSheet1")->isAncestorOf(group));
    QCOMPARE(window_.Control<QWidget>("SettingsColumn")->layout()->indexOf(group), 1);

    left_->setPlainText("secret");
    right_->setPlainText("unchanged");
    OpenMenuOver(left_);
    Field("Edit3")->clear();
    Field("Edit4")->setText("short");  // both wrong: the key is checked first
    for (const char* item : {"AES1", "AES2"}) {
      Item(item)->trigger();
      // A wrong setting is reported on the status line, not in a dialog, so no answerer is needed
      // here.
      QCOMPARE(StatusText(), QString("错误：AES的密钥设置不能为空！"));
    }
    // One character is enough for the key check to pass, so the IV's length is what gets refused
    // next.
    Field("Edit3")->setText("k");
    Field("Edit4")->setText("123456789012345");  // 15 bytes
    for (const char* item : {"AES1", "AES2"}) {
      Item(item)->trigger();
      QCOMPARE(StatusText(), QString("错误：AES的初始向量长度至少16字节！"));
    }
    // None of the four refused commands has written to the target pane.
    QCOMPARE(right_->toPlainText(), QString("unchanged"));

    // Only the first 16 bytes of the IV count; the fields are mirrored into the settings values.
    Field("Edit4")->setText("1234567890123456");
    Item("AES1")->trigger();
    const QString first = right_->toPlainText();
    Field("Edit4")->setText("1234567890123456 and more");
    // The settings value keeps the whole text; the cut to 16 bytes happens when the IV is used.
    QCOMPARE(Settings()->AesIvText, std::string("1234567890123456 and more"));
    Item("AES1")->trigger();
    QCOMPARE(right_->toPlainText(), first);
    Field("Edit3")->setText("other key");
    QCOMPARE(Settings()->AesKeyText, std::string("other key"));
    Item("AES1")->trigger();
    // Shows that the edited key reaches the command: same text and same IV, yet another result.
    QVERIFY(right_->toPlainText() != first);

    // A cipher text of 15 bytes: the error box, the target pane unchanged.
    right_->setPlainText("MTIzNDU2Nzg5MDEyMzQ1");
    // Twenty Base64 characters without '=' are 15 bytes, one short of a block, so decryption stops
    // before the left pane is written.
    left_->setPlainText("left as it was");
    OpenMenuOver(right_);
    ModalAnswerer answerer(AcceptDialog);
    Item("AES2")->trigger();
    QCOMPARE(answerer.texts, QStringList{"Invalid buffer size for decryption."});
    QCOMPARE(left_->toPlainText(), QString("left as it was"));
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  ConversionMenuTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ConversionMenuTest.moc"
