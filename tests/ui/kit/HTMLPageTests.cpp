// The HTML result view's page on a real Qt WebEngine page (offscreen), and the helper's
// request handling around it.
#include "UiTestSupport.h"

#include "support/TestSupport.h"
#include "ui/kit/HTMLConverter.h"
#include "ui/kit/HTMLViewController.h"
#include "ui/kit/UrlOpener.h"
#include "htmlview/HTMLViewPeer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>

#include <QQmlProperty>
#include <gtest/gtest.h>

namespace {

// Exercises the HTML view at two levels: the QML page on its own, and the helper that wraps it
// behind a line protocol. This harness holds the page, takes the body as a property and records
// the last reported height in measured. Its probe function runs a script in the page, whose result
// comes back later through a callback, so probed is cleared first and set with the result. The
// page tests wait on these properties; the helper tests feed request lines and collect the JSON
// answers.
const char* const kHarness = R"(import QtQuick
import Sayloft.HTMLView
Item {
    id: root
    width: 400; height: 300
    property string body
    property var probeResult: undefined
    property bool probed: false
    property real measured: -1
    property alias controller: view.controller
    HTMLPage { id: view; anchors.fill: parent; body: root.body; onHeightMeasured: (h) => root.measured = h }
    function probe(script) {
        probed = false
        view.webView.runJavaScript(script, function (r) { root.probeResult = r; root.probed = true })
    }
})";

struct HTMLViewTest : ::testing::Test {
    // Declared before the view, so the view and its QML objects are destroyed while the engine
    // still exists.
    std::unique_ptr<QQmlEngine> engine = uitest::makeEngine();
    std::unique_ptr<QQuickView> view;
    QQuickItem* root = nullptr;
    QList<QUrl> opened;

    void SetUp() override
    {
        // Links go into a list instead of to the desktop. The opener is global and captures this
        // fixture, which is why TearDown has to remove it.
        UrlOpener::setOpener([this](const QUrl& url) { opened << url; });
    }
    void TearDown() override { UrlOpener::setOpener(nullptr); }

    // Has to run before probe or controller, which use root. The measured height starts at -1, so
    // a value of 0 or more means that the page has loaded and reported. A failed assertion here
    // only leaves load, not the calling test.
    void load(const QString& body)
    {
        view = uitest::showQml(*engine, kHarness, {{QStringLiteral("body"), body}});
        root = view->rootObject();
        ASSERT_TRUE(root);
        ASSERT_TRUE(
            testsupport::waitFor([&] { return root->property("measured").toDouble() >= 0; }, std::chrono::seconds(10)))
            << "the page never reported its height";
    }
    // Turns the asynchronous script call into a blocking one by waiting for probed. It returns a
    // value, so it can only use EXPECT: after a timeout the test is marked failed but goes on with
    // whatever probeResult held.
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
    // Each piece means something to a script string or to HTML: the backtick and ${ to template
    // strings, the backslash to escapes, the closing tag to the parser.
    const QString raw = QStringLiteral("tick ` dollar ${alert(1)} back \\ slash\nline </script><b>not bold</b> ' \"");
    // The page is loaded empty first, so the text arrives as an update of a page that is already
    // running.
    load(QString());
    root->setProperty("body", QStringLiteral("<p id=\"t\">") + HTMLConverter::escape(raw) + QStringLiteral("</p>"));
    // The update takes effect later, so the test polls until the new paragraph exists before
    // reading it.
    ASSERT_TRUE(testsupport::waitFor([&] { return probe("document.getElementById('t') !== null").toBool(); }));
    EXPECT_EQ(probe("document.getElementById('t').textContent").toString(), raw);
    // No b element means that the tags in the text were shown as characters and not parsed.
    EXPECT_EQ(probe("document.getElementsByTagName('b').length").toInt(), 0);
}

TEST_F(HTMLViewTest, EmptyBodyMeasuresThePaddingAndH3IsBodySize)
{
    load(QString());
    // Nothing but the padding is left to measure, which makes 40 the smallest height of the page.
    EXPECT_DOUBLE_EQ(root->property("measured").toDouble(), 40);
    root->setProperty("body", HTMLConverter::convert(QStringLiteral("### Small\n\ntext"), true));
    ASSERT_TRUE(testsupport::waitFor([&] { return probe("document.getElementsByTagName('h3').length").toInt() == 1; }));
    EXPECT_EQ(probe("getComputedStyle(document.querySelector('h3')).fontSize").toString(), "14px");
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
    // The two cases have different colours, so at least one of them needs a real change, whichever
    // appearance the page started with.
    for (const Case& c : {Case{HTMLViewController::Appearance::Dark, "rgb(255, 255, 255)", "rgb(115, 115, 115)"},
                          Case{HTMLViewController::Appearance::Light, "rgb(0, 0, 0)", "rgb(163, 163, 163)"}}) {
        controller()->setAppearance(c.appearance);
        // Only the text colour is waited for. Once it has changed, border and background are
        // expected to be in place too.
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
    // The converter already leaves out the address of a javascript link, so the first link has no
    // href at all.
    EXPECT_FALSE(probe("document.querySelector('a').hasAttribute('href')").toBool());
    // The closing 0 gives the script a plain number as its result.
    probe("document.querySelectorAll('a')[0].click(); 0");
    // Nothing signals that a link did not run, so the test allows some time before it looks at the
    // title.
    testsupport::spin(std::chrono::milliseconds(300));
    EXPECT_NE(probe("document.title").toString(), "pwned");
    probe("document.querySelectorAll('a')[1].click(); 0");
    ASSERT_TRUE(testsupport::waitFor([&] { return !opened.isEmpty(); }, std::chrono::seconds(5)));
    // Comparing the whole list shows that the first link was not handed over either.
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.com/page")});
    testsupport::spin(std::chrono::milliseconds(300));
    // Still our page: the link's text is there.
    EXPECT_EQ(probe("document.body.textContent.indexOf('web') >= 0").toBool(), true);
}

TEST_F(HTMLViewTest, TenQuickUpdatesRunTheScriptAtMostElevenTimes)
{
    load(QStringLiteral("<p>start</p>"));
    testsupport::spin(std::chrono::milliseconds(700)); // the first update's settle run
    // The counter runs on from loading, so only the difference counts.
    const int before = controller()->scriptRuns();
    for (int i = 0; i < 10; ++i) {
        root->setProperty("body", QStringLiteral("<p>%1</p>").arg(i));
        testsupport::spin(std::chrono::milliseconds(30));
    }
    // Long enough after the last update for a settling run to be included in the count.
    testsupport::spin(std::chrono::milliseconds(900));
    const int runs = controller()->scriptRuns() - before;
    // Ten changes of the body need ten runs, and one more is allowed for settling after the last.
    // A settling run for each update would give about twenty.
    EXPECT_GE(runs, 10);
    EXPECT_LE(runs, 11);
    EXPECT_EQ(probe("document.body.textContent.trim()").toString(), "9");
}

// The helper's side of the protocol: requests set the page, malformed ones are dropped,
// the measured height and clicked links go back as answer lines.
struct PeerTest : ::testing::Test {
    QList<QJsonObject> answers;
    std::unique_ptr<HTMLViewPeer> peer;

    void SetUp() override
    {
        peer = std::make_unique<HTMLViewPeer>([this](const QByteArray& line) {
            // The newline is what separates answers for the reader at the other end, so each one
            // has to carry it.
            EXPECT_TRUE(line.endsWith('\n'));
            answers << QJsonDocument::fromJson(line).object();
        });
        ASSERT_TRUE(peer->view() && peer->view()->rootObject());
        peer->view()->resize(400, 300);
        peer->view()->show(); // no parent window in this test: shown on its own
    }
    QObject* page() { return peer->view()->rootObject(); }
    // Looks through the answers collected so far and keeps the latest one with the key, so an
    // answer that came before the call counts too. Without one in ten seconds the result is empty.
    std::optional<QJsonObject> waitForAnswer(const QString& key)
    {
        std::optional<QJsonObject> found;
        testsupport::waitFor(
            [&] {
                for (const QJsonObject& a : answers) {
                    if (a.contains(key))
                        found = a;
                }
                return found.has_value();
            },
            std::chrono::seconds(10));
        return found;
    }
};

TEST_F(PeerTest, RequestsSetThePageAndMalformedOnesAreDropped)
{
    // Two requests in one read, one split over two reads, garbage between them.
    peer->feed(R"({"appearance":"dark"})"
               "\nnot json\n[1,2]\n"
               R"({"backdrop":{"top":"#ff102030","bottom":"#ff405060","rect":[0,-20,400,320],)");
    // The first read ended in the middle of the backdrop object. The helper has to keep that piece
    // and handle it only when the newline arrives.
    peer->feed(R"("radius":16,"roundTop":true,"roundBottom":false}})"
               "\n"
               R"({"body":"<p>hello</p>"})"
               "\n");
    // Checked without waiting: requests take effect while feed runs.
    EXPECT_EQ(page()->property("body").toString(), "<p>hello</p>");
    EXPECT_EQ(page()->property("appearance").toInt(), int(HTMLViewController::Appearance::Dark));
    EXPECT_EQ(page()->property("backdropRect").toRectF(), QRectF(0, -20, 400, 320));
    // The colour text starts with alpha, so "#ff102030" is the opaque colour 10, 20, 30 in
    // hexadecimal.
    EXPECT_EQ(page()->property("backdropTop").value<QColor>(), QColor(0x10, 0x20, 0x30));
    EXPECT_DOUBLE_EQ(page()->property("backdropRadius").toDouble(), 16);
    EXPECT_FALSE(page()->property("backdropRoundBottom").toBool());
    // A geometry of the wrong shape changes nothing.
    const QRect before = peer->view()->geometry();
    // Four entries as required, but one is a string. The request must be dropped as a whole, not
    // applied in part.
    peer->handleLine(R"({"geometry":[1,2,"x",4]})");
    EXPECT_EQ(peer->view()->geometry(), before);
    // Without a parent window the page is never shown as a window of its own.
    peer->view()->hide();
    peer->handleLine(R"({"visible":true})");
    EXPECT_FALSE(peer->view()->isVisible());

    // The height is measured inside the page and comes back later, unlike the properties above.
    const auto height = waitForAnswer(QStringLiteral("height"));
    ASSERT_TRUE(height) << "the page never reported its height";
    EXPECT_GE(height->value(QLatin1String("height")).toDouble(), 40);
}

TEST_F(PeerTest, ClickedLinksAreHandedToTheProgram)
{
    // The compact form has no line breaks, so the request fits the protocol's one line per
    // message.
    peer->handleLine(
        QJsonDocument(QJsonObject{{QStringLiteral("body"),
                                   HTMLConverter::convert(QStringLiteral("[web](https://example.com/page)"), true)}})
            .toJson(QJsonDocument::Compact));
    ASSERT_TRUE(waitForAnswer(QStringLiteral("height")));
    // Lets the page finish its follow-up run after the new body, so the click lands on the final
    // content.
    testsupport::spin(std::chrono::milliseconds(700));
    auto* web = qvariant_cast<QObject*>(page()->property("webView"));
    ASSERT_TRUE(web);
    QMetaObject::invokeMethod(web, "runJavaScript",
                              Q_ARG(QString, QStringLiteral("document.querySelector('a').click()")));
    const auto open = waitForAnswer(QStringLiteral("open"));
    ASSERT_TRUE(open) << "the click never reached the program";
    EXPECT_EQ(open->value(QLatin1String("open")).toString(), "https://example.com/page");
}

// The page paints the window's background behind it, as the helper is told: the face's
// gradient over the view, the face's rounded corners where they fall inside the view, and
// nothing outside the face.
TEST_F(PeerTest, PaintsTheFaceBehindThePage)
{
    // Two passes, first with square bottom corners and then with rounded ones. The face is 140
    // high and starts 20 above the view, so its bottom edge falls exactly on the view's, at 120.
    for (const bool roundBottom : {false, true}) {
        peer->handleLine(QJsonDocument(QJsonObject{{QStringLiteral("backdrop"),
                                                    QJsonObject{{QStringLiteral("top"), QStringLiteral("#ffff0000")},
                                                                {QStringLiteral("bottom"), QStringLiteral("#ff0000ff")},
                                                                {QStringLiteral("rect"), QJsonArray{0, -20, 200, 140}},
                                                                {QStringLiteral("radius"), 16},
                                                                {QStringLiteral("roundTop"), true},
                                                                {QStringLiteral("roundBottom"), roundBottom}}}})
                             .toJson(QJsonDocument::Compact));
        // Sized after the backdrop came, as the program places the view after telling it.
        peer->view()->resize(200, roundBottom ? 121 : 119);
        uitest::settle(300);
        // The size before differed by one pixel, so this is a real resize in both passes, even
        // though the second starts from 120 again.
        peer->view()->resize(200, 120);
        uitest::settle(300);
        // Converted to a format with alpha, as the checks tell painted pixels from transparent
        // ones.
        const QImage image = peer->view()->grabWindow().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(200, 120));
        // The face's top corners lie above the view: its top row is the face all across.
        for (const int x : {0, 100, 199}) {
            const QColor c = image.pixelColor(x, 0);
            EXPECT_EQ(c.alpha(), 255) << x;
            // 20 of 140 is a seventh of the way from red to blue, so red is still about 218 here.
            EXPECT_GT(c.red(), 200) << x << ": the gradient's top, 20 of 140 down";
        }
        EXPECT_GT(image.pixelColor(100, 119).blue(), 200) << "the gradient's bottom";
        // With a radius of 16 the corner's arc is centred at (16, 104). This pixel is about 22
        // away from it, so it lies outside the rounded face but inside the square one.
        const QColor corner = image.pixelColor(0, 119);
        if (roundBottom)
            EXPECT_TRUE(corner.alpha() == 0 || corner.blue() < 100) << "outside the rounded bottom corner";
        else
            EXPECT_GT(corner.blue(), 200) << "a square bottom corner";
    }
}

} // namespace
