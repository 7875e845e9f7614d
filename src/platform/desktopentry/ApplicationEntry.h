#pragma once

#include <QString>

// The program's desktop entry ($XDG_DATA_HOME/applications/sayloft.desktop): its name in
// menus, the sayloft:// link handler and "open with" for audio files.
namespace ApplicationEntry {
// The entry's text for the program at executable.
QString entryText(const QString& executable);
// Writes the entry when it is missing or names another program; false when it cannot be
// written. dataHome defaults to the XDG data folder.
bool install(const QString& executable, const QString& dataHome = {});
} // namespace ApplicationEntry
