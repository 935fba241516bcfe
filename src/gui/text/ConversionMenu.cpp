// The result panes' context menu PopupMemoB: conversions from one pane into the other (the menu rows
// of the codec table, core/crypto/CodecTable.h), clear, copy and the symbol table.
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QShortcut>
#include <QStyle>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/crypto/CodecTable.h"
#include "core/request/Expansion.h"
#include "core/resources/Resources.h"
#include "core/text/LineEnds.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/Icons.h"
#include "gui/app/Shell.h"
#include "gui/pane/PaneReplaceHistory.h"
#include "gui/pane/TextPane.h"
#include "gui/text/PaneConversion.h"
#include "gui/text/ResultPanes.h"

namespace quillmox::gui {
namespace {

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QAction* NewItem(QMenu* menu, std::string_view objectName, std::string_view caption) {
  auto* action = menu->addAction(FromUtf8(caption));
  action->setObjectName(FromUtf8(objectName));
  return action;
}

QAction* NewSeparator(QMenu* menu, const char* objectName) {
  QAction* action = menu->addSeparator();
  action->setObjectName(QString::fromLatin1(objectName));
  return action;
}

// A small clock face for the current-timestamp item.
QIcon ClockIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x20, 0x40, 0x90), 1.4));
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  painter.drawLine(QPointF(8, 8), QPointF(8, 4));
  painter.drawLine(QPointF(8, 8), QPointF(11, 9.5));
  return QIcon(pixmap);
}

// The text of the CodeCom resource: UTF-16LE after a byte-order mark.
QString SymbolTableText() {
  const std::string_view bytes = resources::Resource("CodeCom");
  std::size_t start = 0;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    start = 2;
  }
  QString text;
  text.reserve(static_cast<qsizetype>((bytes.size() - start) / 2));
  for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
    text += QChar(
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return text;
}

}  // namespace

void TResultPanes::BuildMenu(QWidget& page) {
  PopupMemoB = new QMenu(&page);
  PopupMemoB->setObjectName(QStringLiteral("PopupMemoB"));
  N4 = NewItem(PopupMemoB, "N4", " 清空[&D]");
  N5 = NewItem(PopupMemoB, "N5", " 全部复制[&C]");
  UndoReplace1 = NewItem(PopupMemoB, "UndoReplace1", " 撤销替换[&Z]");
  N6 = NewSeparator(PopupMemoB, "N6");
  N1 = NewItem(PopupMemoB, "N1", " 取当前时间戳");
  N12 = NewItem(PopupMemoB, "N12", " 时间戳转日期");
  N13 = NewItem(PopupMemoB, "N13", " 时间戳转倒计时");
  N14 = NewSeparator(PopupMemoB, "N14");
  // The conversion items: the menu rows of the codec table, in its order.
  for (const crypto::TCodec& codec : crypto::CodecTable()) {
    if (codec.MenuItem.empty()) continue;
    QAction* item = NewItem(PopupMemoB, codec.MenuItem, codec.MenuCaption);
    connect(item, &QAction::triggered, this, Guarded([this, &codec] { RunCodec(codec); }));
  }
  N101 = NewItem(PopupMemoB, "N101", " 常用符号UniCode");
  // The table's items by their object names (N7, Utf8ToAnsi1 …), for the members that name them.
  const auto tableItem = [this](const char* name) {
    for (QAction* action : PopupMemoB->actions()) {
      if (action->objectName() == QLatin1String(name)) return action;
    }
    throw std::logic_error(std::string("the codec table has no menu item ") + name);
  };
  N7 = tableItem("N7");
  Utf8ToAnsi1 = tableItem("Utf8ToAnsi1");
  URLEncode21 = tableItem("URLEncode21");
  Utf8ToAnsi2 = tableItem("Utf8ToAnsi2");
  URLdecode1 = tableItem("URLdecode1");
  Utf8ToAnsi3 = tableItem("Utf8ToAnsi3");
  Utf8ToAnsi4 = tableItem("Utf8ToAnsi4");
  Base641 = tableItem("Base641");
  Base642 = tableItem("Base642");
  AES1 = tableItem("AES1");
  AES2 = tableItem("AES2");
  H1 = tableItem("H1");
  SetIconsWhenFirstShown(PopupMemoB, {{N4, ThemedIcon("edit-clear", QStyle::SP_DialogResetButton)},
                                      {N5, ThemedIcon("edit-copy", QStyle::SP_FileDialogContentsView)},
                                      {N1, ClockIcon}});

  const std::pair<QAction*, void (TResultPanes::*)()> handlers[] = {
      {N4, &TResultPanes::N4Click},   {N5, &TResultPanes::N5Click},   {N1, &TResultPanes::N1Click},
      {N12, &TResultPanes::N12Click}, {N13, &TResultPanes::N13Click}, {N101, &TResultPanes::N101Click},
  };
  for (const auto& [action, handler] : handlers) {
    connect(action, &QAction::triggered, this, Guarded([this, handler = handler] { (this->*handler)(); }));
  }

  // Ctrl+F anywhere on the page searches the log; a pane with the focus searches itself.
  auto* find = new QShortcut(QKeySequence::Find, &page);
  connect(find, &QShortcut::activated, this, Guarded([this] { Memo39->openFindBar(); }));
  // Ctrl+Z brings the log back where no field or pane has an edit of its own to undo.
  auto* undo = new QShortcut(QKeySequence::Undo, &page);
  connect(undo, &QShortcut::activated, this, Guarded([this] { UndoReplace1Click(); }));
  connect(UndoReplace1, &QAction::triggered, this, Guarded([this] { UndoReplace1Click(); }));

  for (TTextPane* pane : {Memo39, Memo41}) {
    pane->setContextMenuPolicy(Qt::CustomContextMenu);
    // Guarded by hand: the position is needed.
    connect(pane, &QWidget::customContextMenuRequested, this, [this, pane](const QPoint& position) {
      RunGuarded([&] {
        PopupMemoBPopup(pane);
        PopupMemoB->popup(pane->viewport()->mapToGlobal(position));
      });
    });
  }
}

void TResultPanes::PopupMemoBPopup(QWidget* over) {
  auto* pane = qobject_cast<TTextPane*>(over);
  if (pane != Memo39 && pane != Memo41) {
    MenuPane = nullptr;
    return;
  }
  MenuPane = pane;
  const std::string right = ToAnsi(QStringLiteral("→"));
  const std::string left = ToAnsi(QStringLiteral("←"));
  const auto switchArrows = [this](std::string_view from, std::string_view to) {
    for (QAction* action : PopupMemoB->actions()) {
      if (action->isSeparator()) continue;
      action->setText(FromAnsi(request::ReplaceAllNoCase(ToAnsi(action->text()), from, to)));
    }
  };
  if (pane == Memo39) {
    for (QAction* action : {N1, N12, N13, N14}) action->setVisible(false);
    N101->setVisible(true);
    switchArrows(left, right);
  } else {
    switchArrows(right, left);
    for (QAction* action : PopupMemoB->actions()) action->setVisible(true);
    N101->setVisible(false);
  }
  // One conversion at a time: while a large one runs, the items that read a pane wait.
  for (QAction* action : {N5, N7, Utf8ToAnsi1, URLEncode21, Utf8ToAnsi2, URLdecode1, Utf8ToAnsi3, Utf8ToAnsi4, Base641,
                          Base642, AES1, AES2, H1}) {
    action->setEnabled(!ConversionBusy());
  }
  UndoReplace1->setEnabled(LogHistory->CanUndo());
}

TTextPane* TResultPanes::SourcePane() const { return MenuPane == Memo39 ? Memo39 : Memo41; }
TTextPane* TResultPanes::TargetPane() const { return MenuPane == Memo39 ? Memo41 : Memo39; }

TPaneConversion* TResultPanes::Conversion() {
  if (conversion_ == nullptr) {
    conversion_ = new TPaneConversion(links_.ShowProgress, this);
  }
  return conversion_;
}

bool TResultPanes::ConversionBusy() const { return conversion_ != nullptr && conversion_->Busy(); }

void TResultPanes::ConvertPanes(const std::function<std::string(const std::string&)>& codec) {
  // A pane gives its lines with LF; the codecs get the program's CR LF, so that a CR LF decoded
  // into a pane encodes back as it was. The codec runs first: when it fails, the target pane keeps
  // its text. A CR LF of the result shows as one line break. A large pane is converted off the
  // window's thread, and the codec with it.
  TTextPane* target = TargetPane();
  const auto withCrLf = [codec](const std::string& ansi) { return codec(text::WithCrLfLineEnds(ansi)); };
  const auto show = [this, target](const QString& result) {
    if (target == Memo39) {
      LogHistory->Replace(result);
    } else {
      target->setPlainText(result);
    }
  };
  if (!Conversion()->Run(*SourcePane(), withCrLf, show)) {
    links_.FlashStatus(QStringLiteral("正在转换，请稍候"));
  }
}

void TResultPanes::N4Click() {
  if (MenuPane == Memo39) {
    LogHistory->Replace(QString());
  } else if (MenuPane != nullptr) {
    MenuPane->clear();
  }
}

void TResultPanes::N5Click() {
  if (MenuPane == nullptr) return;
  // What GBK lacks goes onto the clipboard as '?', as every conversion sees it.
  const auto copied = [this](const QString& text) {
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    links_.FlashStatus(QStringLiteral("已复制到剪贴板"));
  };
  if (!Conversion()->Run(
          *MenuPane, [](const std::string& ansi) { return ansi; }, copied)) {
    links_.FlashStatus(QStringLiteral("正在转换，请稍候"));
  }
}

void TResultPanes::N101Click() { LogHistory->Replace(SymbolTableText()); }

void TResultPanes::UndoReplace1Click() { LogHistory->Undo(); }

void TResultPanes::RunCodec(const crypto::TCodec& codec) {
  crypto::TCodecKey key;
  if (codec.NeedsKey) {
    std::optional<crypto::TCodecKey> fromSettings = links_.AesKey();
    if (!fromSettings) return;
    key = std::move(*fromSettings);
  }
  // The key is the one of this moment: a conversion off the window's thread keeps its own copy.
  ConvertPanes([run = codec.Run, key](const std::string& source) { return run(source, key); });
}

void TResultPanes::RunMenuCodec(std::string_view item) {
  const crypto::TCodec* codec = crypto::FindCodecByMenuItem(item);
  if (codec == nullptr) throw std::logic_error("the codec table has no menu item " + std::string(item));
  RunCodec(*codec);
}

void TResultPanes::N7Click() { RunMenuCodec("N7"); }
void TResultPanes::Utf8ToAnsi1Click() { RunMenuCodec("Utf8ToAnsi1"); }
void TResultPanes::URLEncode21Click() { RunMenuCodec("URLEncode21"); }
void TResultPanes::Utf8ToAnsi2Click() { RunMenuCodec("Utf8ToAnsi2"); }
void TResultPanes::URLdecode1Click() { RunMenuCodec("URLdecode1"); }
void TResultPanes::Utf8ToAnsi3Click() { RunMenuCodec("Utf8ToAnsi3"); }
void TResultPanes::Utf8ToAnsi4Click() { RunMenuCodec("Utf8ToAnsi4"); }
void TResultPanes::Base641Click() { RunMenuCodec("Base641"); }
void TResultPanes::Base642Click() { RunMenuCodec("Base642"); }
// The AES rows take their key from the AES settings.
void TResultPanes::AES1Click() { RunMenuCodec("AES1"); }
void TResultPanes::AES2Click() { RunMenuCodec("AES2"); }
void TResultPanes::H1Click() { RunMenuCodec("H1"); }

}  // namespace quillmox::gui
