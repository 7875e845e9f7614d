// Revealing a recording's folder: the file manager's ShowItems over the session bus,
// else the folder opened as a URL.
#include "ui/history/HistoryViewModel.h"

#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// The file manager's interface, on a second connection so its calls go through the bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        // Appends instead of replacing, so a second call would show as an extra entry.
        shown << uris;
    }
};

class UrlSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

} // namespace

TEST(RevealFolder, ShowItemsWithTheFoldersUriElseOpenTheFolder)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no session bus: run under scripts/headless-session";
    testsupport::TempFolder dir;
    // The space in the name shows whether the address is encoded: it must arrive as %20.
    const QString folder = dir.filePath("17000 00001");
    UrlSink sink;
    // The handler applies to the whole process and calls the slot by its name, so "open" must
    // match UrlSink.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &sink, "open");

    {
        QDBusConnection bus
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fakeFileManager"));
        FakeFileManager manager;
        ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportAllSlots));
        // The object is registered before the name, so whoever finds the service also finds its
        // object.
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        revealFolderInFileManager(folder);
        ASSERT_TRUE(testsupport::waitFor([&] { return !manager.shown.isEmpty(); }, std::chrono::seconds(5)));
        EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)});
        EXPECT_TRUE(manager.shown[0].endsWith("17000%2000001"));
        // Gives a folder wrongly opened as well the time to reach the sink.
        testsupport::spin(std::chrono::milliseconds(50));
        EXPECT_TRUE(sink.opened.isEmpty());
        // Gives the name back while the fake still exists. The second call then finds no owner for
        // it and has to fall back.
        bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("fakeFileManager"));

    // No file manager on the bus: the folder is opened.
    revealFolderInFileManager(folder);
    // Waits because the fallback may come only after the bus has answered.
    ASSERT_TRUE(testsupport::waitFor([&] { return !sink.opened.isEmpty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(sink.opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
    // The sink lives on this test's stack, so the handler must not stay registered after it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

#include "RevealTests.moc"
