/*
 * Builds the window's version-bearing texts from constants of the build settings; one helper turns
 * the version into a QString, and the texts are composed anew on each call.
 */
#include "gui/app/VersionTexts.h"

#include "core/app/BuildSettings.h"

namespace quillmox::gui {
namespace {
QString Version() { return QString::fromLatin1(build::kVersion); }
}  // namespace

QString VersionPaneText() {
  return QStringLiteral("Ver") + Version() + u' ' + QString::fromLatin1(build::kReleaseDate);
}

QString TrayHintText() { return QStringLiteral("Quillmox V") + Version() + QStringLiteral("\nZarvelin"); }

QString NoticeCaption() { return QStringLiteral("Quillmox") + Version() + QStringLiteral(" 提醒您"); }

}  // namespace quillmox::gui
