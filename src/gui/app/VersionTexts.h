#pragma once
// The window's texts that name the program's version. Each is made from the project version of the
// build (build::kVersion), so a new version is set in the top CMakeLists.txt alone.
#include <QString>

namespace quillmox::gui {

// RzStatusPane1: "Ver", the version, a blank, the release date ("Ver<version> <date>").
QString VersionPaneText();

// The tray icon's hint, two lines: "Quillmox V<version>" and the maker's name.
QString TrayHintText();

// The caption of notices and confirmations: "Quillmox<version> 提醒您".
QString NoticeCaption();

}  // namespace quillmox::gui
