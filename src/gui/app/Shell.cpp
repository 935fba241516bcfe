/*
 * Holds up the calling code while events go on being processed, by sleeping in slices or in a
 * modal box, so other handlers can run before these calls return.
 */
#include "gui/app/Shell.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <exception>

#include "gui/app/AnsiQt.h"
#include "gui/app/VersionTexts.h"

namespace quillmox::gui {

void PumpMessages() { QApplication::processEvents(QEventLoop::AllEvents); }

int WaitPumping(int milliseconds) {
  constexpr int kSlice = 50;
  int slices = 0;
  // Counts whole slices: for 120 ms, waited runs through 0, 50 and 100, which makes three sleeps.
  for (int waited = 0; waited < milliseconds; waited += kSlice) {
    QThread::msleep(kSlice);
    PumpMessages();
    ++slices;
  }
  return slices;
}

void ShowNotice(const QString& text, NoticeIcon icon, QWidget* owner) {
  QMessageBox box(icon == NoticeIcon::Error ? QMessageBox::Critical : QMessageBox::Information, NoticeCaption(), text,
                  QMessageBox::Ok, owner);
  box.exec();
}

bool Confirm(const QString& text, QWidget* owner) {
  QMessageBox box(QMessageBox::Question, NoticeCaption(), text, QMessageBox::Ok | QMessageBox::Cancel, owner);
  box.setDefaultButton(QMessageBox::Ok);
  // Closing the box without a choice counts as Cancel.
  return box.exec() == QMessageBox::Ok;
}

void ShowStandardErrorBox(const QString& text) {
  QString shown = text;
  if (!shown.endsWith(u'.') && !shown.endsWith(u'。')) shown += u'.';
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kApplicationTitle), shown, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

void RunGuarded(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& error) {
    // Converting the text or showing the box can throw as well, and an exception leaving a
    // noexcept function ends the program.
    try {
      // Core errors carry ANSI text.
      ShowStandardErrorBox(FromAnsi(error.what()));
    } catch (...) {
      // The box is the last place to show an error; a handler's failure must not end the program.
    }
  } catch (...) {
    try {
      ShowStandardErrorBox(QStringLiteral("Unknown error"));
    } catch (...) {
      // As above: nowhere left to show it.
    }
  }
}

}  // namespace quillmox::gui
