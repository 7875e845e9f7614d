// Normal windows on a real X11 desktop with a window manager: the frame the window manager
// draws around them fits the work area, and a second window does not open over the first.

#include "support/TestSupport.h"
#include "ui/kit/Windows.h"
#include "UiTestSupport.h"
#include "settings/UserDefaults.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;
using testsupport::waitFor;

TEST(NormalWindowFrame, DecorationsAndOpenWindowsShapeTheFrame)
{
    const QRect area(0, 0, 1280, 800);
    const QMargins openbox(1, 21, 1, 5);
    struct Case {
        std::optional<QRect> saved;
        QMargins margins;
        QList<QPoint> occupied;
        QRect expected;
    };
    const Case cases[] = {
        // As tall as the area less the title bar and the border, the title bar at the top.
        {std::nullopt, openbox, {}, QRect(265, 21, 750, 774)},
        {std::nullopt, {}, {}, QRect(265, 0, 750, 800)},
        // A saved frame reaching above the top comes down under the title bar.
        {QRect(100, 0, 700, 500), openbox, {}, QRect(100, 21, 700, 500)},
        {QRect(700, 400, 700, 500), openbox, {}, QRect(579, 295, 700, 500)},
        // A window over another steps down and right, as often as needed.
        {QRect(100, 100, 600, 400), {}, {QPoint(100, 100)}, QRect(132, 132, 600, 400)},
        {QRect(100, 100, 600, 400), {}, {QPoint(100, 100), QPoint(132, 132)}, QRect(164, 164, 600, 400)},
        {QRect(100, 100, 600, 400), {}, {QPoint(200, 200)}, QRect(100, 100, 600, 400)},
        // At the bottom right there is no room to step: it stays.
        {QRect(680, 400, 600, 400), {}, {QPoint(680, 400)}, QRect(680, 400, 600, 400)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowPlacement::normalWindowFrame(c.saved, area, c.margins, c.occupied), c.expected)
            << "saved " << (c.saved ? c.saved->y() : -1) << ", " << c.occupied.size() << " occupied";
}

namespace {

std::unique_ptr<NormalWindow> showNormalWindow(QQmlEngine& engine, const QString& name)
{
    auto window = std::make_unique<NormalWindow>(&engine, name, nullptr);
    window->setTitle(name);
    window->show();
    EXPECT_TRUE(waitFor([&] { return window->isExposed() && !window->frameMargins().isNull(); }, 5s))
        << "the window manager frames the window";
    return window;
}

bool frameFits(const QWindow& window, const QRect& area)
{
    return area.contains(window.frameGeometry());
}

} // namespace

TEST(NormalWindowOnTheDesktop, TheTitleBarStaysOnTheScreenAndASecondWindowOpensBeside)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "runs on the session's X display";
    testsupport::resetUserDefaults();
    QQmlEngine engine;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();

    const auto settings = showNormalWindow(engine, QStringLiteral("Settings"));
    EXPECT_TRUE(waitFor([&] { return frameFits(*settings, area); }, 5s))
        << "frame " << settings->frameGeometry().y() << "+" << settings->frameGeometry().height() << " in "
        << area.height();
    EXPECT_GT(settings->frameMargins().top(), 0) << "the title bar is part of the frame";

    const auto history = showNormalWindow(engine, QStringLiteral("History"));
    EXPECT_TRUE(waitFor([&] { return frameFits(*history, area); }, 5s));
    EXPECT_NE(history->position(), settings->position()) << "History does not open exactly over Settings";

    // A frame saved too high, from before the window manager's title bar was counted.
    history->close();
    UserDefaults::current().setValue(NormalWindow::frameKey(QStringLiteral("Download model")), QRect(40, 0, 600, 800));
    const auto download = showNormalWindow(engine, QStringLiteral("Download model"));
    EXPECT_TRUE(waitFor([&] { return frameFits(*download, area); }, 5s))
        << "frame top " << download->frameGeometry().y();
}
