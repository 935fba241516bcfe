#pragma once
// The result panes at the bottom of " HTTP/S" and their tools: the log Memo39 and the right pane
// Memo41 side by side in RzSplitter1, and their context menu PopupMemoB with the conversions of the
// codec table from one pane into the other, clear, copy, the symbol table and the timestamp items.
//
// A plain object that builds the widgets on the page it is given and leaves their placing to the
// window, so the page's widgets stand as they would without it; the splitter, the menu and the
// Ctrl+F shortcut are children of that page, this object too.
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QAction;
class QMenu;
class QWidget;

namespace quillmox::crypto {
struct TCodec;
struct TCodecKey;
}  // namespace quillmox::crypto

namespace quillmox::gui {

class TPaneConversion;
class TPaneReplaceHistory;
class TPercentSplitter;
class TTextPane;

// What the panes' tools ask of the rest of the window.
struct TResultPaneLinks {
  // A text in the status bar for a moment.
  std::function<void(const QString& text)> FlashStatus;
  // A large conversion's progress in the status bar, kept until the next; an empty text ends it.
  std::function<void(const QString& text)> ShowProgress;
  // The AES codecs' key, or none after the status bar has been told what is wrong with it.
  std::function<std::optional<crypto::TCodecKey>()> AesKey;
  // The timestamp field's text for the timestamp items (an empty field reads as "0").
  std::function<QString()> TimestampField;
};

class TResultPanes : public QObject {
  Q_OBJECT

 public:
  TResultPanes(QWidget& page, TResultPaneLinks links);

  TPercentSplitter* RzSplitter1 = nullptr;  // splitter of the two result panes, left at 54 %
  TTextPane* Memo39 = nullptr;              // "左侧结果": left result pane, the log (gui/pane/TextPane.h)
  TTextPane* Memo41 = nullptr;              // "右侧结果": right result pane, timestamps and conversions
  // The texts of the log before its latest replacements (conversions into it, clearing, the drop
  // report, the symbol table), brought back by Ctrl+Z and UndoReplace1; entries appended are kept.
  TPaneReplaceHistory* LogHistory = nullptr;

  // ---- ConversionMenu.cpp: the menu PopupMemoB and its conversions ----
  QMenu* PopupMemoB = nullptr;     // context menu of Memo39 and Memo41; "→" over Memo39, "←" over Memo41
  QAction* N4 = nullptr;           // " 清空[&D]"
  QAction* N5 = nullptr;           // " 全部复制[&C]"
  QAction* N6 = nullptr;           // separator
  QAction* N1 = nullptr;           // " 取当前时间戳" (Memo41 only)
  QAction* N12 = nullptr;          // " 时间戳转日期" (Memo41 only)
  QAction* N13 = nullptr;          // " 时间戳转倒计时" (Memo41 only)
  QAction* N14 = nullptr;          // separator (Memo41 only)
  QAction* N7 = nullptr;           // " →AnsiToUtf8"
  QAction* Utf8ToAnsi1 = nullptr;  // " →Utf8ToAnsi"
  QAction* URLEncode21 = nullptr;  // " →URL编码"
  QAction* Utf8ToAnsi2 = nullptr;  // " →URL编码2"
  QAction* URLdecode1 = nullptr;   // " →URL解码"
  QAction* Utf8ToAnsi3 = nullptr;  // " →UniCodeToGB"
  QAction* Utf8ToAnsi4 = nullptr;  // " →UniCodeToCN"
  QAction* Base641 = nullptr;      // " →Base64加密"
  QAction* Base642 = nullptr;      // " →Base64解密"
  QAction* AES1 = nullptr;         // " →AES加密"
  QAction* AES2 = nullptr;         // " →AES解密"
  QAction* H1 = nullptr;           // " →HTML转义"
  QAction* N101 = nullptr;         // " 常用符号UniCode" (Memo39 only)
  // The pane the menu was last opened over (Memo39 or Memo41), or none.
  TTextPane* MenuPane = nullptr;
  void PopupMemoBPopup(QWidget* over);  // items and arrows for the pane the menu opens over
  TTextPane* SourcePane() const;        // Memo39 when the menu pane is Memo39, else Memo41
  TTextPane* TargetPane() const;        // the other one
  void N4Click();                       // clears the menu pane
  void N5Click();                       // copies the menu pane to the clipboard
  void N101Click();                     // the symbol table into Memo39
  // The conversion items run the codec of their row in the codec table (core/crypto/CodecTable.h).
  void N7Click();           // AnsiToUtf8
  void Utf8ToAnsi1Click();  // Utf8ToAnsi
  void URLEncode21Click();  // URL-encodes every byte
  void Utf8ToAnsi2Click();  // URL-encodes as a form does
  void URLdecode1Click();   // URL-decodes
  void Utf8ToAnsi3Click();  // "&#…;" character references to text
  void Utf8ToAnsi4Click();  // "\u…" escapes to text
  void Base641Click();      // Base64 encoding
  void Base642Click();      // Base64 decoding
  void AES1Click();         // " →AES加密": encrypts the source pane into the target pane
  void AES2Click();         // " →AES解密": decrypts the source pane into the target pane
  void H1Click();           // HTML entities to text
  // " 撤销替换[&Z]" (after N5): the log as it was before its latest replacement, enabled while there
  // is one to bring back; Ctrl+Z does the same.
  QAction* UndoReplace1 = nullptr;
  void UndoReplace1Click();
  // A large pane is converted off the window's thread (gui/text/PaneConversion.h), one at a time.
  bool ConversionBusy() const;

  // ---- TimestampTools.cpp: the timestamp items of PopupMemoB ----
  // The clock of the current-timestamp item; tests set their own.
  std::function<std::chrono::system_clock::time_point()> Clock = std::chrono::system_clock::now;
  void N1Click();   // " 取当前时间戳": now, in milliseconds and as a date, into Memo41
  void N12Click();  // " 时间戳转日期": the timestamp field as a date into Memo41
  void N13Click();  // " 时间戳转倒计时": the timestamp field's milliseconds as a duration into Memo41

 private:
  void BuildMenu(QWidget& page);
  // Source pane through the codec into the target pane; a failing codec leaves the target as it is.
  void ConvertPanes(const std::function<std::string(const std::string&)>& codec);
  void RunCodec(const crypto::TCodec& codec);  // with the AES key when the codec needs one
  void RunMenuCodec(std::string_view item);    // the codec of this menu item
  TPaneConversion* Conversion();               // made at the first conversion, a child of this object
  TPaneConversion* conversion_ = nullptr;
  TResultPaneLinks links_;
};

}  // namespace quillmox::gui
