#pragma once
#include <QApplication>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>
#include <filesystem>
#include <functional>
#include <memory>

#include "gui/pane/TextPane.h"
#include "gui/window/MainForm.h"
#include "support/TempDir.h"

namespace quillmox::testing {

// The one descendant of `root` with this object name and type: the names the window's controls
// carry, so that a test does not depend on which page or member holds a control. A control that is
// missing, of another type or there twice ends the test binary with its name.
template <class T>
T* Control(const QObject& root, const char* name) {
  const QList<T*> found = root.findChildren<T*>(QString::fromLatin1(name));
  if (found.size() != 1) {
    qFatal("control %s: %lld of type %s under %s", name, static_cast<long long>(found.size()),
           T::staticMetaObject.className(), qPrintable(root.objectName()));
  }
  return found.front();
}

// Answers modal dialogs as they open: each one is recorded (its title and text) and handed to the
// given action, which closes it. Stops when destroyed.
class ModalAnswerer {
 public:
  explicit ModalAnswerer(std::function<void(QWidget*)> action);
  ~ModalAnswerer();
  ModalAnswerer(const ModalAnswerer&) = delete;
  ModalAnswerer& operator=(const ModalAnswerer&) = delete;

  QStringList titles;
  QStringList texts;

 private:
  QTimer timer_;
  std::function<void(QWidget*)> action_;
};

// Presses OK (or the default button) of a message box.
void AcceptDialog(QWidget* dialog);
void RejectDialog(QWidget* dialog);

// The lines of a log pane. Every entry ends in a line break, so the empty line after the last one
// is not a line of the log.
QStringList LogLines(const gui::TTextPane* pane);

// The object names of the controls that Tab reaches in `window`, in the order it reaches them: the
// focus chain's visible, enabled widgets that take focus by Tab.
QStringList TabOrder(const QWidget& window);

// Shell actions that record what the window asked for instead of doing it.
struct RecordedShell {
  QStringList openedUrls;
  QStringList startedPrograms;
  gui::TShellActions Actions();
};

// The main window as the widget tests use it: its files in `dir`, no tray, the desktop replaced by
// the recording shell.
std::unique_ptr<gui::TMainForm> NewTestForm(const std::filesystem::path& dir, RecordedShell& shell,
                                            bool trayAvailable = false);

// The window of a widget test: its files in a fresh temporary folder that outlives it (so a test
// can open a second window over the same files), the recording shell, no tray unless asked.
class TTestWindow {
 public:
  TTestWindow() = default;
  TTestWindow(const TTestWindow&) = delete;
  TTestWindow& operator=(const TTestWindow&) = delete;

  // A new window over the folder, in place of the one before.
  gui::TMainForm& Open(bool trayAvailable = false);
  void Close() { form_.reset(); }
  bool IsOpen() const { return form_ != nullptr; }

  gui::TMainForm& operator*() const { return *form_; }
  gui::TMainForm* operator->() const { return form_.get(); }
  gui::TMainForm* get() const { return form_.get(); }
  template <class T>
  T* Control(const char* name) const {
    return testing::Control<T>(*form_, name);
  }
  // The left result pane, the log.
  gui::TTextPane* Log() const { return Control<gui::TTextPane>("Memo39"); }
  QStringList LogLines() const { return testing::LogLines(Log()); }

  const std::filesystem::path& Dir() const { return dir_.path(); }
  std::filesystem::path operator/(std::string_view name) const { return dir_ / name; }
  RecordedShell Shell;

 private:
  TempDir dir_;
  std::unique_ptr<gui::TMainForm> form_;
};

}  // namespace quillmox::testing
