#pragma once
// Helpers of the window thread that keep the window alive during waits and tell the user things.
#include <QString>
#include <QWidget>
#include <functional>

namespace quillmox::gui {

inline constexpr const char* kApplicationTitle = "Quillmox 2018";

// Processes the pending window events once.
void PumpMessages();

// Waits the duration rounded up to 50 ms slices, pumping events after each slice.
// Returns the number of slices waited (0 for a duration of 0).
int WaitPumping(int milliseconds);

enum class NoticeIcon { Information, Error };

// Modal box with the notice caption, the text, one OK button and the icon.
void ShowNotice(const QString& text, NoticeIcon icon = NoticeIcon::Information, QWidget* owner = nullptr);

// Question before a destructive action: the notice caption, OK and Cancel. True for OK.
bool Confirm(const QString& text, QWidget* owner);

// The application's standard error box: application title, error icon, OK, the text with a full
// stop added when it ends in none ("." or "。").
void ShowStandardErrorBox(const QString& text);

// Runs a handler so that no exception leaves it: an error is shown in the standard error box and
// the program goes on.
void RunGuarded(const std::function<void()>& handler) noexcept;

// Wraps a handler for connect(): every signal connection of the window goes through this.
template <typename Handler>
auto Guarded(Handler handler) {
  return [handler = std::move(handler)](auto&&...) { RunGuarded(handler); };
}

}  // namespace quillmox::gui
