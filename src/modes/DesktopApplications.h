#pragma once

#include <QString>
#include <QStringList>

// The installed applications a mode can be activated by, named as the front-application
// reader reports them: the Name= of their desktop entries.
namespace desktopapps {

// The XDG "applications" folders, most important first ($XDG_DATA_HOME, then $XDG_DATA_DIRS).
QStringList applicationFolders();

// One name per desktop-file ID (the first folder holding an ID wins), entries with
// NoDisplay=true or Hidden=true and entries that are not of Type=Application left out;
// sorted by code point (case-sensitive). Folders that cannot be read are skipped.
QStringList applicationNames(const QStringList& folders);
inline QStringList applicationNames()
{
    return applicationNames(applicationFolders());
}

} // namespace desktopapps
