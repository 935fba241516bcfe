#pragma once
// The controls of the request form page " 基础篇", each found in a window by its object name, so
// that a test does not depend on which class holds them.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "GuiTestSupport.h"
#include "gui/request/RequestFormPage.h"

namespace quillmox::testing {

struct TRequestFormControls {
  explicit TRequestFormControls(const QObject& window)
      : TabSheet50(Control<gui::TRequestFormPage>(window, "TabSheet50")),
        Edit49(Control<QLineEdit>(window, "Edit49")),
        RzComboBox36(Control<QComboBox>(window, "RzComboBox36")),
        Edit2(Control<QLineEdit>(window, "Edit2")),
        RzComboBox1(Control<QComboBox>(window, "RzComboBox1")),
        Edit45(Control<QLineEdit>(window, "Edit45")),
        Memo42(Control<QPlainTextEdit>(window, "Memo42")),
        Edit44(Control<QLineEdit>(window, "Edit44")),
        Memo38(Control<QPlainTextEdit>(window, "Memo38")),
        Edit1(Control<QLineEdit>(window, "Edit1")),
        SpeedButton6(Control<QToolButton>(window, "SpeedButton6")),
        Edit46(Control<QLineEdit>(window, "Edit46")),
        RzCheckBox1(Control<QCheckBox>(window, "RzCheckBox1")),
        Button282(Control<QPushButton>(window, "Button282")),
        Button271(Control<QPushButton>(window, "Button271")),
        Button281(Control<QPushButton>(window, "Button281")),
        Button1(Control<QPushButton>(window, "Button1")),
        ButtonStop(Control<QPushButton>(window, "ButtonStop")),
        Button280(Control<QPushButton>(window, "Button280")),
        SpeedButton7(Control<QToolButton>(window, "SpeedButton7")),
        PopupMenu2(Control<QMenu>(window, "PopupMenu2")),
        N15(Control<QAction>(window, "N15")),
        N16(Control<QAction>(window, "N16")) {}

  // The page itself, for what has no control of its own (ImportCurl, say).
  gui::TRequestFormPage* TabSheet50;
  QLineEdit* Edit49;
  QComboBox* RzComboBox36;
  QLineEdit* Edit2;
  QComboBox* RzComboBox1;
  QLineEdit* Edit45;
  QPlainTextEdit* Memo42;
  QLineEdit* Edit44;
  QPlainTextEdit* Memo38;
  QLineEdit* Edit1;
  QToolButton* SpeedButton6;
  QLineEdit* Edit46;
  QCheckBox* RzCheckBox1;
  QPushButton* Button282;
  QPushButton* Button271;
  QPushButton* Button281;
  QPushButton* Button1;
  QPushButton* ButtonStop;
  QPushButton* Button280;
  QToolButton* SpeedButton7;
  QMenu* PopupMenu2;
  QAction* N15;
  QAction* N16;

  // No run of the window goes on: the three submit buttons are back.
  bool SubmitButtonsEnabled() const { return Button271->isEnabled() && Button281->isEnabled() && Button1->isEnabled(); }
};

}  // namespace quillmox::testing
