#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// An installed application's desktop entry (XDG), read through GLib as the desktop reads it:
// its id, untranslated Name= (the name the activation-app picker stores and the front
// application reports), the name in the user's language, icon and the window class its
// windows carry.
struct DesktopEntry {
    QString id; // file name without ".desktop", subfolders joined with "-"
    QString name; // Name=
    QString localizedName; // Name[<the user's language>]=, else Name=
    QString icon; // Icon= (theme name or absolute path)
    QString startupWMClass;
    QString exec; // the program of Exec=, without arguments
    QString path;
    QStringList categories; // Categories=
    // The desktop leaves it out of its menus: NoDisplay=true, or OnlyShowIn=/NotShowIn= exclude
    // the current desktop ($XDG_CURRENT_DESKTOP, which GLib reads once a process).
    bool noDisplay = false;
};

class DesktopEntries {
public:
    // Every entry of $XDG_DATA_HOME/applications and $XDG_DATA_DIRS/*/applications, listed or
    // not; an earlier folder hides an entry of the same id in a later one.
    static QList<DesktopEntry> all();
    // The entry of a window: StartupWMClass, then the id against the WM_CLASS class and
    // instance (also the last part of a reverse-DNS id), then the executable.
    static std::optional<DesktopEntry> forWindow(const QString& wmClassInstance, const QString& wmClassName,
                                                 const QString& executable);
    // None for a file that is not an application's entry, is Hidden=true (removed by the
    // user) or has no Name=.
    static std::optional<DesktopEntry> parse(const QString& path, const QString& id);
};
