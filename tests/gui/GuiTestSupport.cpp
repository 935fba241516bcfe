/*
 * Lets a test drive real windows without a user. A timer polls for an open modal dialog and hands
 * it to an action, and the shell actions append requests to lists instead of carrying them out.
 * TTestWindow::Open passes its folder and those actions to NewTestForm; LogLines and TabOrder read
 * back what the form shows. The recording lambdas hold the shell's address, so a RecordedShell
 * must outlive its form.
 */
#include "GuiTestSupport.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>

namespace quillmox::testing {

ModalAnswerer::ModalAnswerer(std::function<void(QWidget*)> action) : action_(std::move(action)) {
  timer_.setInterval(20);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    titles << modal->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      texts << box->text();
    } else {
      // Keeps texts in step with titles: the same index in both lists means the same dialog,
      // message box or not.
      texts << QString();
    }
    action_(modal);
  });
  timer_.start();
}

ModalAnswerer::~ModalAnswerer() { timer_.stop(); }

void AcceptDialog(QWidget* dialog) {
  if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      ok->click();
      return;
    }
  }
  if (auto* plain = qobject_cast<QDialog*>(dialog)) plain->accept();
}

void RejectDialog(QWidget* dialog) {
  if (auto* plain = qobject_cast<QDialog*>(dialog)) plain->reject();
}

QStringList LogLines(const gui::TTextPane* pane) {
  QString text = pane->toPlainText();
  if (text.isEmpty()) return {};
  // Drops a single break, so "a\n\n" still gives two lines, "a" and an empty one.
  if (text.endsWith(u'\n')) text.chop(1);
  return text.split(u'\n');
}

QStringList TabOrder(const QWidget& window) {
  QStringList names;
  for (QWidget* widget = window.nextInFocusChain(); widget != &window; widget = widget->nextInFocusChain()) {
    if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isVisible() && widget->isEnabled()) {
      names << widget->objectName();
    }
  }
  return names;
}

gui::TShellActions RecordedShell::Actions() {
  return gui::TShellActions{
      [this](const QString& url) { openedUrls << url; },
      [this](const QString& program) { startedPrograms << program; },
  };
}

std::unique_ptr<gui::TMainForm> NewTestForm(const std::filesystem::path& dir, RecordedShell& shell,
                                            bool trayAvailable) {
  return std::make_unique<gui::TMainForm>(
      gui::TMainFormOptions{.ProgramDirectory = dir, .TrayAvailable = trayAvailable, .Shell = shell.Actions()});
}

gui::TMainForm& TTestWindow::Open(bool trayAvailable) {
  // Destroys the old form before the new one is built, so the two never work on the folder at
  // once.
  form_.reset();
  form_ = NewTestForm(dir_.path(), Shell, trayAvailable);
  return *form_;
}

}  // namespace quillmox::testing
