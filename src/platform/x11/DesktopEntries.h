#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// An installed application's desktop entry (XDG): its id, untranslated Name= (the name
// the activation-app picker stores and the front application reports), icon and the
// window class its windows carry.
struct DesktopEntry {
    QString id; // file name without ".desktop", subfolders joined with "-"
    QString name; // Name=
    QString icon; // Icon= (theme name or absolute path)
    QString startupWMClass;
    QString exec; // the program of Exec=, without arguments
    QString path;
    QStringList categories; // Categories=
    bool noDisplay = false;
};

class DesktopEntries {
public:
    // Every visible entry of $XDG_DATA_HOME/applications and $XDG_DATA_DIRS/*/applications;
    // an earlier folder hides an entry of the same id in a later one.
    static QList<DesktopEntry> all();
    // The entry of a window: StartupWMClass, then the id against the WM_CLASS class and
    // instance (also the last part of a reverse-DNS id), then the executable.
    static std::optional<DesktopEntry> forWindow(const QString& wmClassInstance, const QString& wmClassName,
                                                 const QString& executable);
    static std::optional<DesktopEntry> parse(const QString& path, const QString& id);
};
