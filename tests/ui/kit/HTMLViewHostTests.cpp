// The program's side of the HTML view on the session's X display: the real helper program
// shows the page in a window embedded into ours, follows the item, and ends with it; the
// program itself never loads the web engine; what the helper asks to open is checked here;
// a kept helper serves the next view.
#include "UiTestSupport.h"

#include "support/TestSupport.h"
#include "ui/kit/HTMLViewHelpers.h"
#include "ui/kit/HTMLViewHost.h"
#include "ui/kit/UrlOpener.h"
#include "ui/kit/Windows.h"
#include "ui/recording/RecordingQml.h"

#include <QDir>
#include <QQmlComponent>
#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <csignal>
#include <set>
#include <xcb/xcb.h>

using namespace std::chrono_literals;

namespace {

const char* const kHarness = R"(import QtQuick
import Sayloft.Kit
Item {
    id: root
    width: 400; height: 300
    property string body
    property real measured: -1
    property alias view: view
    Rectangle { anchors.fill: parent; color: "#f2f2f2" }
    HTMLView {
        id: view
        objectName: "view"
        x: 10; y: 20; width: 380; height: 260
        body: root.body
        backdropTop: "#f2f2f2"; backdropBottom: "#f2f2f2"
        backdropRect: Qt.rect(-10, -20, 400, 300)
        onHeightMeasured: (h) => root.measured = h
    }
})";

bool alive(qint64 pid)
{
    // A finished child is reaped by QProcess; a zombie's state reads "Z".
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

// Every process below pid.
std::set<qint64> descendants(qint64 pid)
{
    std::set<qint64> found{pid};
    bool grew = true;
    while (grew) {
        grew = false;
        for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool numeric = false;
            const qint64 p = name.toLongLong(&numeric);
            if (!numeric || found.count(p))
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(p));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && found.count(fields.at(1).toLongLong())) {
                found.insert(p);
                grew = true;
            }
        }
    }
    found.erase(pid);
    return found;
}

bool allEnded(const std::set<qint64>& processes)
{
    for (qint64 p : processes) {
        if (alive(p))
            return false;
    }
    return true;
}

bool mapsWebEngine()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngine");
}

// The child windows of an X window with their geometry.
std::vector<QRect> childWindows(WId window)
{
    std::vector<QRect> result;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return result;
    }
    if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, xcb_window_t(window)), nullptr)) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* attributes
                = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
            if (attributes && g && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                result.emplace_back(g->x, g->y, g->width, g->height);
            free(attributes);
            free(g);
        }
        free(tree);
    }
    xcb_disconnect(c);
    return result;
}

struct HostTest : ::testing::Test {
    std::unique_ptr<QQmlEngine> engine = uitest::makeEngine();
    std::unique_ptr<QQuickView> window;
    QList<QUrl> opened;

    void SetUp() override
    {
        UrlOpener::setOpener([this](const QUrl& url) { opened << url; });
    }
    void TearDown() override
    {
        window.reset();
        HTMLViewHelpers::shared().setKeepIdle(false);
        UrlOpener::setOpener(nullptr);
        HTMLViewHost::setHelperProgram(QStringLiteral(SAYLOFT_HTML_VIEW_BINARY));
    }
    QQuickItem* root() { return window->rootObject(); }
};

TEST_F(HostTest, PageIsEmbeddedFollowsTheItemAndEndsWithTheWindow)
{
    window = uitest::showQml(*engine, kHarness, {{QStringLiteral("body"), QStringLiteral("<p>Hello there</p>")}});
    window->setPosition(100, 100);
    ASSERT_TRUE(root());
    auto* host = uitest::findItem(root(), QStringLiteral("htmlViewHost"));
    ASSERT_TRUE(host);
    ASSERT_TRUE(testsupport::waitFor([&] { return root()->property("measured").toDouble() > 0; }, 30s))
        << "the helper's page never reported its height";
    const qint64 helper = host->property("helperProcessId").toLongLong();
    ASSERT_GT(helper, 0);
    EXPECT_TRUE(alive(helper));
    EXPECT_FALSE(mapsWebEngine()) << "the web engine loaded in the program";

    // The helper's window sits in ours, on the item.
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return childWindows(window->winId()) == std::vector{QRect(10, 20, 380, 260)}; }, 10s))
        << "no embedded window on the item";
    auto* view = uitest::findItem(root(), QStringLiteral("view"));
    view->setY(40);
    view->setHeight(200);
    EXPECT_TRUE(
        testsupport::waitFor([&] { return childWindows(window->winId()) == std::vector{QRect(10, 40, 380, 200)}; }, 5s))
        << "the embedded window did not follow the item";
    view->setVisible(false);
    EXPECT_TRUE(testsupport::waitFor([&] { return childWindows(window->winId()).empty(); }, 5s));
    view->setVisible(true);
    EXPECT_TRUE(testsupport::waitFor([&] { return childWindows(window->winId()).size() == 1; }, 5s));

    // What the screen shows there: the backdrop, not a black or transparent hole, and text.
    testsupport::spin(800ms);
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, 110, 140, 380, 200).toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.pixelColor(2, 2).rgb(), QColor("#f2f2f2").rgb());
    int dark = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 200; ++x)
            dark += qGray(shot.pixel(x, y)) < 100 ? 1 : 0;
    }
    EXPECT_GT(dark, 20) << "no text on the page";

    const std::set<qint64> processes = descendants(helper);
    EXPECT_FALSE(processes.empty()) << "the web engine's own processes";
    window.reset();
    EXPECT_TRUE(testsupport::waitFor([&] { return !alive(helper); }, 10s)) << "the helper outlived the window";
    EXPECT_TRUE(testsupport::waitFor([&] { return allEnded(processes); }, 10s))
        << "web-engine processes outlived the helper";
    EXPECT_FALSE(mapsWebEngine());
}

// While helpers are kept, the views of two results in two windows (the view goes before its
// window, as the recording window's result does when the window closes) are served by one
// helper started once, embedded each time into the window of the moment. A window that goes
// with its view, and a kept helper that died, leave the next view with a page. The helper
// ends, web engine and all, when helpers are no longer kept.
TEST_F(HostTest, AKeptHelperServesTheNextResultAndEndsWhenNoLongerKept)
{
    HTMLViewHelpers& helpers = HTMLViewHelpers::shared();
    helpers.setKeepIdle(true);
    const int startsBefore = helpers.startCount();
    // Shows a window with a page of body; the helper that serves it.
    auto showResult = [&](const QString& body) -> qint64 {
        window = uitest::showQml(*engine, kHarness, {{QStringLiteral("body"), body}});
        if (!root())
            return 0;
        QSignalSpy heights(uitest::findItem(root(), QStringLiteral("htmlViewHost")), SIGNAL(heightMeasured(double)));
        EXPECT_TRUE(testsupport::waitFor([&] { return root()->property("measured").toDouble() > 0; }, 30s))
            << "the page never reported its height";
        testsupport::spin(700ms); // the page measures once more after it settled
        for (const QList<QVariant>& height : heights)
            EXPECT_EQ(height.at(0).toDouble(), root()->property("measured").toDouble())
                << "a height that is not this page's (an earlier page's?)";
        EXPECT_TRUE(testsupport::waitFor(
            [&] { return childWindows(window->winId()) == std::vector{QRect(10, 20, 380, 260)}; }, 10s))
            << "the page is not embedded in this window";
        return uitest::findItem(root(), QStringLiteral("htmlViewHost"))->property("helperProcessId").toLongLong();
    };
    // The view goes, then its window.
    auto closeResult = [&](qint64 helper) {
        delete uitest::findItem(root(), QStringLiteral("view"));
        EXPECT_TRUE(testsupport::waitFor([&] { return helpers.idleProcessId() == helper; }, 5s))
            << "the helper was not kept";
        window.reset();
    };

    const QStringList results{QStringLiteral("<p>The first result</p>"),
                              QStringLiteral("<p>The second</p><p>result,</p><p>a longer one</p>")};
    std::vector<qint64> servedBy;
    std::vector<double> heights;
    for (const QString& body : results) {
        SCOPED_TRACE(body.toStdString());
        servedBy.push_back(showResult(body));
        heights.push_back(root()->property("measured").toDouble());
        closeResult(servedBy.back());
    }
    EXPECT_GT(servedBy[0], 0);
    EXPECT_EQ(servedBy[1], servedBy[0]) << "a second helper served the second result";
    EXPECT_EQ(helpers.startCount() - startsBefore, 1);
    EXPECT_GT(heights[1], heights[0]) << "the second page did not measure its own body";
    EXPECT_FALSE(mapsWebEngine());

    // A window that goes at once with the view in it.
    EXPECT_EQ(showResult(results[0]), servedBy[0]);
    window.reset();
    const qint64 afterLostWindow = showResult(results[1]);
    EXPECT_GT(afterLostWindow, 0);

    // A kept helper that died: the next view starts another.
    closeResult(afterLostWindow);
    ::kill(pid_t(afterLostWindow), SIGKILL);
    ASSERT_TRUE(testsupport::waitFor([&] { return helpers.idleProcessId() == 0; }, 5s));
    const int startsBeforeCrash = helpers.startCount();
    const qint64 afterCrash = showResult(results[0]);
    EXPECT_GT(afterCrash, 0);
    EXPECT_NE(afterCrash, afterLostWindow);
    EXPECT_EQ(helpers.startCount() - startsBeforeCrash, 1);
    closeResult(afterCrash);

    // No longer kept: the idle helper and the web engine's processes end.
    const std::set<qint64> processes = descendants(afterCrash);
    EXPECT_FALSE(processes.empty());
    helpers.setKeepIdle(false);
    EXPECT_EQ(helpers.idleProcessId(), 0);
    EXPECT_TRUE(testsupport::waitFor([&] { return !alive(afterCrash); }, 10s))
        << "the idle helper outlived its keeping";
    EXPECT_TRUE(testsupport::waitFor([&] { return allEnded(processes); }, 10s));
}

// A helper that asks to open addresses of every kind: only http, https and mailto are
// opened; a malformed answer is dropped.
TEST_F(HostTest, LinksTheHelperAsksForAreCheckedByTheProgram)
{
    testsupport::TempFolder folder;
    const QString script = QDir(folder.path()).filePath(QStringLiteral("fake-html-view"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n"
               "echo '{\"open\":\"javascript:alert(1)\"}'\n"
               "echo '{\"open\":\"file:///etc/passwd\"}'\n"
               "echo 'not json'\n"
               "echo '{\"open\":\"https://example.com/a b\"}'\n"
               "echo '{\"open\":\"mailto:someone@example.com\"}'\n"
               "echo '{\"open\":\"HTTPS://example.com/ok\"}'\n"
               "echo '{\"height\":-5}'\n"
               "echo '{\"height\":123}'\n"
               "cat > /dev/null\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    HTMLViewHost::setHelperProgram(script);

    window = uitest::showQml(*engine, kHarness);
    ASSERT_TRUE(root());
    ASSERT_TRUE(testsupport::waitFor([&] { return root()->property("measured").toDouble() > 0; }, 10s));
    EXPECT_DOUBLE_EQ(root()->property("measured").toDouble(), 123);
    testsupport::spin(100ms);
    EXPECT_EQ(opened, (QList<QUrl>{QUrl("mailto:someone@example.com"), QUrl("HTTPS://example.com/ok")}));
    const qint64 helper
        = uitest::findItem(root(), QStringLiteral("htmlViewHost"))->property("helperProcessId").toLongLong();
    ASSERT_GT(helper, 0);
    window.reset();
    EXPECT_TRUE(testsupport::waitFor([&] { return !alive(helper); }, 5s)) << "closing its input ends the helper";
}

// A helper that cannot start leaves an empty view and a warning, nothing worse.
TEST_F(HostTest, MissingHelperLeavesTheViewEmpty)
{
    HTMLViewHost::setHelperProgram(QStringLiteral("/nonexistent/sayloft-html-view"));
    testsupport::LogCapture log;
    window = uitest::showQml(*engine, kHarness, {{QStringLiteral("body"), QStringLiteral("<p>x</p>")}});
    ASSERT_TRUE(root());
    testsupport::spin(300ms);
    EXPECT_EQ(uitest::findItem(root(), QStringLiteral("htmlViewHost"))->property("helperProcessId").toLongLong(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("could not start")));
    window->rootObject()->setProperty("body", QStringLiteral("<p>y</p>"));
    testsupport::spin(50ms);
}

int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The recording window with a result as the screen shows it (no compositor): the page's
// backdrop continues the face above it without a seam, the window's corners stay cut,
// the dark outline stays visible beside the page.
TEST(RecordingWindowPage, SeamlessOnTheFaceInEveryLook)
{
    auto engine = uitest::makeEngine();
    QQmlComponent themeReader(engine.get());
    themeReader.setData("import QtQuick\nimport Sayloft.Kit\nQtObject { property QtObject theme: Theme }", QUrl());
    std::unique_ptr<QObject> reader(themeReader.create());
    ASSERT_TRUE(reader) << themeReader.errorString().toStdString();
    QObject* theme = reader->property("theme").value<QObject*>();
    ASSERT_TRUE(theme);
    struct Case {
        bool dark;
        bool minimized;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "dark " << c.dark << ", minimised " << c.minimized);
        theme->setProperty("appearanceOverride", c.dark ? 2 : 1);
        uitest::RecordingFixture fixture;
        fixture.appState.setIsMinimized(c.minimized);
        fixture.dictation.setResultText(QStringLiteral("Hello from the result"));
        fixture.dictation.setCurrentState(RecordingState::Complete);
        std::unique_ptr<RecordingWindow> window(
            RecordingQml::makeRecordingWindow(*engine, &fixture.controller, QPoint(100, 100)));
        ASSERT_TRUE(window->rootObject());
        window->show();
        ASSERT_TRUE(testsupport::waitFor([&] { return fixture.controller.htmlViewHeight() > 0; }, 30s));
        ASSERT_TRUE(testsupport::waitFor([&] { return childWindows(window->winId()).size() == 1; }, 10s));
        testsupport::spin(1000ms);
        const QRect page = childWindows(window->winId()).front();
        const QImage shot = QGuiApplication::primaryScreen()
                                ->grabWindow(0, window->x(), window->y(), window->width(), window->height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shot.size(), window->size());
        // Across the page's top edge, away from the text and the controls.
        for (const int x : {page.x() + 5, page.x() + page.width() / 2}) {
            EXPECT_LE(channelDistance(shot.pixel(x, page.y() - 1), shot.pixel(x, page.y() + 1)), 3)
                << "a seam at x " << x;
        }
        // The window's bottom corners (cut away) look like its top corners.
        const int bottom = shot.height() - 2;
        EXPECT_LE(channelDistance(shot.pixel(1, bottom), shot.pixel(1, 1)), 3);
        EXPECT_LE(channelDistance(shot.pixel(shot.width() - 2, bottom), shot.pixel(shot.width() - 2, 1)), 3);
        if (c.dark) {
            // The outline: brighter than the face beside it, along the page as above it.
            const int y = page.y() + page.height() / 2;
            EXPECT_GT(qGray(shot.pixel(1, y)) - qGray(shot.pixel(6, y)), 20) << "left outline under the page";
            EXPECT_GT(qGray(shot.pixel(shot.width() - 2, y)) - qGray(shot.pixel(shot.width() - 7, y)), 20)
                << "right outline under the page";
        }
        if (c.minimized) {
            const int x = shot.width() / 2;
            EXPECT_LE(
                channelDistance(shot.pixel(x, shot.height() - 1), c.dark ? qRgb(64, 64, 64) : qRgb(255, 255, 255)), 20)
                << "the window's bottom edge: the outline in the dark look, the face's white otherwise";
        }
        window.reset();
        testsupport::spin(200ms);
    }
    theme->setProperty("appearanceOverride", 0);
}

} // namespace
