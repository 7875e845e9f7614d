// The HTML result view on a real Qt WebEngine page (offscreen).
#include "UiTestSupport.h"

#include "support/TestSupport.h"
#include "ui/kit/HTMLConverter.h"
#include "ui/kit/HTMLViewController.h"
#include "ui/kit/UrlOpener.h"

#include <QQmlProperty>
#include <gtest/gtest.h>

namespace {

// measured starts at -1, which no height can be, so a value of 0 or more means the page has
// reported. Scripts answer later through a callback: probe clears probed first, and the callback
// stores the result before it sets probed, so whoever sees the flag also sees the result.
const char* const kHarness = R"(import QtQuick
import Sayloft.Kit
Item {
    id: root
    width: 400; height: 300
    property string body
    property var probeResult: undefined
    property bool probed: false
    property real measured: -1
    property alias controller: view.controller
    HTMLView { id: view; anchors.fill: parent; body: root.body; onHeightMeasured: (h) => root.measured = h }
    function probe(script) {
        probed = false
        view.webView.runJavaScript(script, function (r) { root.probeResult = r; root.probed = true })
    }
})";

// The engine is declared before the view and so destroyed after it, as a view must not outlive its
// engine. root belongs to the view and is valid only as long as that view is.
struct HTMLViewTest : ::testing::Test {
    std::unique_ptr<QQmlEngine> engine = uitest::makeEngine();
    std::unique_ptr<QQuickView> view;
    QQuickItem* root = nullptr;
    QList<QUrl> opened;

    void SetUp() override
    {
        // The opener keeps this fixture's address, so TearDown has to remove it before the fixture
        // is gone. Collecting the links also keeps the test from starting a real browser.
        UrlOpener::setOpener([this](const QUrl& url) { opened << url; });
    }
    void TearDown() override { UrlOpener::setOpener(nullptr); }

    // Shows the harness with a body and returns once the page has reported a height; before that
    // there is no finished page to probe. A failed assertion here ends load only, and the calling
    // test goes on.
    void load(const QString& body)
    {
        view = uitest::showQml(*engine, kHarness, {{QStringLiteral("body"), body}});
        root = view->rootObject();
        ASSERT_TRUE(root);
        ASSERT_TRUE(
            testsupport::waitFor([&] { return root->property("measured").toDouble() >= 0; }, std::chrono::seconds(10)))
            << "the page never reported its height";
    }
    // Makes the asynchronous script call look synchronous by running the event loop until the
    // callback has set probed. A time-out is recorded as a failure without ending the test.
    QVariant probe(const QString& script)
    {
        QMetaObject::invokeMethod(root, "probe", Q_ARG(QVariant, script));
        EXPECT_TRUE(testsupport::waitFor([&] { return root->property("probed").toBool(); }, std::chrono::seconds(10)));
        return root->property("probeResult");
    }
    HTMLViewController* controller() { return qvariant_cast<HTMLViewController*>(root->property("controller")); }
};

TEST_F(HTMLViewTest, ScriptSpecialCharactersShowLiterally)
{
    // Each piece has a meaning in a script or in HTML: a backtick ends a template literal, ${...}
    // is evaluated in one, a backslash starts an escape, and </script> closes a script element.
    // All must arrive as text.
    const QString raw = QStringLiteral("tick ` dollar ${alert(1)} back \\ slash\nline </script><b>not bold</b> ' \"");
    load(QString());
    root->setProperty("body", QStringLiteral("<p id=\"t\">") + HTMLConverter::escape(raw) + QStringLiteral("</p>"));
    // Setting the property returns before the page has changed, so the element's presence is
    // awaited before its text is read.
    ASSERT_TRUE(testsupport::waitFor([&] { return probe("document.getElementById('t') !== null").toBool(); }));
    EXPECT_EQ(probe("document.getElementById('t').textContent").toString(), raw);
    EXPECT_EQ(probe("document.getElementsByTagName('b').length").toInt(), 0);
}

TEST_F(HTMLViewTest, EmptyBodyMeasuresThePaddingAndH3IsBodySize)
{
    load(QString());
    // With no content the height is the padding alone.
    EXPECT_DOUBLE_EQ(root->property("measured").toDouble(), 40);
    root->setProperty("body", HTMLConverter::convert(QStringLiteral("### Small\n\ntext"), true));
    ASSERT_TRUE(testsupport::waitFor([&] { return probe("document.getElementsByTagName('h3').length").toInt() == 1; }));
    EXPECT_EQ(probe("getComputedStyle(document.querySelector('h3')).fontSize").toString(), "14px");
    // An alpha of 0 means the page paints no background, so what lies behind the view shows
    // through.
    EXPECT_EQ(probe("getComputedStyle(document.body).backgroundColor").toString(), "rgba(0, 0, 0, 0)");
}

TEST_F(HTMLViewTest, TextAndBordersFollowTheViewsAppearance)
{
    load(HTMLConverter::convert(QStringLiteral("| a |\n|---|\n| b |"), true));
    struct Case {
        HTMLViewController::Appearance appearance;
        const char* text;
        const char* border;
    };
    for (const Case& c : {Case{HTMLViewController::Appearance::Dark, "rgb(255, 255, 255)", "rgb(115, 115, 115)"},
                          Case{HTMLViewController::Appearance::Light, "rgb(0, 0, 0)", "rgb(163, 163, 163)"}}) {
        controller()->setAppearance(c.appearance);
        // Only the text colour is waited for. The border is read right after it and must have
        // changed by then as well.
        ASSERT_TRUE(
            testsupport::waitFor([&] { return probe("getComputedStyle(document.body).color").toString() == c.text; },
                                 std::chrono::seconds(5)))
            << c.text;
        EXPECT_EQ(probe("getComputedStyle(document.querySelector('td')).borderTopColor").toString(), c.border);
        EXPECT_EQ(probe("getComputedStyle(document.body).backgroundColor").toString(), "rgba(0, 0, 0, 0)");
    }
}

TEST_F(HTMLViewTest, LinksNeverNavigateInsideTheView)
{
    load(HTMLConverter::convert(
        QStringLiteral("[run](javascript:document.title='pwned') [web](https://example.com/page)"), true));
    // querySelector takes the first link, the javascript: one, which must have lost its address
    // altogether.
    EXPECT_FALSE(probe("document.querySelector('a').hasAttribute('href')").toBool());
    // The closing 0 gives the script a plain number as its result.
    probe("document.querySelectorAll('a')[0].click(); 0");
    // There is no event to wait for when nothing should happen, so the test allows a fixed time
    // for a navigation to show.
    testsupport::spin(std::chrono::milliseconds(300));
    EXPECT_NE(probe("document.title").toString(), "pwned");
    probe("document.querySelectorAll('a')[1].click(); 0");
    ASSERT_TRUE(testsupport::waitFor([&] { return !opened.isEmpty(); }, std::chrono::seconds(5)));
    // The exact list shows that the first click opened nothing and the second opened its address
    // once.
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.com/page")});
    testsupport::spin(std::chrono::milliseconds(300));
    // Still our page: the link's text is there.
    EXPECT_EQ(probe("document.body.textContent.indexOf('web') >= 0").toBool(), true);
}

TEST_F(HTMLViewTest, TenQuickUpdatesRunTheScriptAtMostElevenTimes)
{
    load(QStringLiteral("<p>start</p>"));
    testsupport::spin(std::chrono::milliseconds(700)); // the first update's settle run
    const int before = controller()->scriptRuns();
    // The updates come about 30 ms apart, far quicker than the pause before the settle run, so
    // that run should come once after the last update and not between them.
    for (int i = 0; i < 10; ++i) {
        root->setProperty("body", QStringLiteral("<p>%1</p>").arg(i));
        testsupport::spin(std::chrono::milliseconds(30));
    }
    // Leaves time for the closing settle run, which would otherwise be missed by the count.
    testsupport::spin(std::chrono::milliseconds(900));
    const int runs = controller()->scriptRuns() - before;
    // Ten updates give at least one run each, and the settle run may add one: 10 + 1 = 11. More
    // would mean that each update brings its own extra run.
    EXPECT_GE(runs, 10);
    EXPECT_LE(runs, 11);
    // The last body set is the one for i = 9, so no earlier update may overwrite it.
    EXPECT_EQ(probe("document.body.textContent.trim()").toString(), "9");
}

} // namespace
