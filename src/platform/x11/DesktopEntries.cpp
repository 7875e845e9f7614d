/*
 * Finds the installed applications and matches windows to them. all() walks the data folders and
 * hands each file with its derived id to parse(), which reads it through GLib under one
 * process-wide lock; forWindow() searches the list all() returns. Nothing is cached: each lookup
 * reads the folders again, so changes show at once but a call costs many file reads.
 */
#include "platform/x11/DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <memory>

// GLib's headers name a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#pragma pop_macro("signals")

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using AppInfo = std::unique_ptr<GDesktopAppInfo, GObjectUnref>;

// Takes ownership of a GLib string: copies it and frees the original. Null gives an empty QString.
QString takeString(char* text)
{
    const QString out = QString::fromUtf8(text);
    g_free(text);
    return out;
}

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

constexpr const char* mainGroup = G_KEY_FILE_DESKTOP_GROUP;

// The program of Exec= (quotes removed), without its folder and arguments.
QString programOf(GKeyFile* file)
{
    char* commandLine = g_key_file_get_string(file, mainGroup, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
    char** argv = nullptr;
    // A successful parse yields at least one argument, so argv[0] exists; on failure argv stays
    // null and there is nothing to free. Exec="/opt/My App/run" %U gives "run".
    const bool parsed = commandLine && g_shell_parse_argv(commandLine, nullptr, &argv, nullptr);
    g_free(commandLine);
    if (!parsed)
        return {};
    const QString program = QFileInfo(QString::fromUtf8(argv[0])).fileName();
    g_strfreev(argv);
    return program;
}

} // namespace

std::optional<DesktopEntry> DesktopEntries::parse(const QString& path, const QString& id)
{
    // One reader at a time: concurrent readers (the front-application thread beside the
    // context's workers) corrupted the heap of a process that also runs AT-SPI.
    static QMutex glibMutex;
    QMutexLocker lock(&glibMutex);
    const KeyFile file(g_key_file_new());
    if (!g_key_file_load_from_file(file.get(), QFile::encodeName(path).constData(), G_KEY_FILE_KEEP_TRANSLATIONS,
                                   nullptr))
        return std::nullopt;
    DesktopEntry entry;
    // Must come before Exec= is removed from the key file below.
    entry.exec = programOf(file.get());
    // An entry counts whether or not its program is on this PATH (a window reports its own
    // program; sandboxed applications run from elsewhere): GLib would drop it.
    g_key_file_remove_key(file.get(), mainGroup, G_KEY_FILE_DESKTOP_KEY_TRY_EXEC, nullptr);
    g_key_file_remove_key(file.get(), mainGroup, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
    // None for another Type= than Application.
    const AppInfo info(g_desktop_app_info_new_from_keyfile(file.get()));
    if (!info || g_desktop_app_info_get_is_hidden(info.get()))
        return std::nullopt;
    entry.id = id;
    entry.path = path;
    entry.name = takeString(g_desktop_app_info_get_string(info.get(), "Name")).trimmed();
    if (entry.name.isEmpty())
        return std::nullopt;
    // This getter and those for the window class and categories return text that info owns, so it
    // is copied but not freed; g_desktop_app_info_get_string returns a new string, hence
    // takeString().
    entry.localizedName = QString::fromUtf8(g_app_info_get_name(G_APP_INFO(info.get())));
    entry.icon = takeString(g_desktop_app_info_get_string(info.get(), "Icon"));
    entry.startupWMClass = QString::fromUtf8(g_desktop_app_info_get_startup_wm_class(info.get()));
    // The list usually ends in a semicolon, which would leave an empty last part:
    // "Network;WebBrowser;" gives two categories.
    entry.categories
        = QString::fromUtf8(g_desktop_app_info_get_categories(info.get())).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // NoDisplay=, then OnlyShowIn=/NotShowIn= against $XDG_CURRENT_DESKTOP (read once a process).
    entry.noDisplay = !g_app_info_should_show(G_APP_INFO(info.get()));
    return entry;
}

QList<DesktopEntry> DesktopEntries::all()
{
    QStringList dirs;
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
    // The user's folder goes first: the order of dirs decides which file wins when two share an
    // id.
    dirs << dataHome;
    const QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    dirs << dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QList<DesktopEntry> out;
    QSet<QString> seen;
    for (const auto& dir : dirs) {
        const QString apps = dir + QStringLiteral("/applications");
        QDirIterator it(apps, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QString id = QDir(apps).relativeFilePath(path);
            // Cuts the 8 characters of ".desktop": "kde/foo.desktop" becomes "kde/foo", then
            // "kde-foo".
            id.chop(8);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id))
                continue;
            // Marked before parsing, so a file that parse() rejects still hides later ones. This
            // is how a Hidden=true copy in the user's folder removes a system entry.
            seen.insert(id);
            if (auto entry = parse(path, id))
                out << *entry;
        }
    }
    return out;
}

std::optional<DesktopEntry> DesktopEntries::forWindow(const QString& instance, const QString& wmClass,
                                                      const QString& executable)
{
    // Three full passes, strongest evidence first: a window class match late in the list beats an
    // id match early in it. Within a pass the first entry wins.
    const QList<DesktopEntry> entries = all();
    // Empty never matches, or an entry without StartupWMClass= would claim a window without a
    // class.
    auto same
        = [](const QString& a, const QString& b) { return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0; };
    for (const auto& e : entries)
        if (same(e.startupWMClass, wmClass) || same(e.startupWMClass, instance))
            return e;
    for (const auto& e : entries) {
        // "org.gnome.gedit" gives "gedit"; an id without dots gives itself.
        const QString last = e.id.section(QLatin1Char('.'), -1);
        if (same(e.id, wmClass) || same(e.id, instance) || same(last, wmClass) || same(last, instance))
            return e;
    }
    // The weakest evidence comes last, since several entries may start the same program.
    for (const auto& e : entries)
        if (same(e.exec, executable))
            return e;
    return std::nullopt;
}
