/*
 * Pins down how a UITree takes in, orders, clips and searches the elements of a window, then
 * checks the rectangle helpers, the window list and the picking of names from text. Most trees are
 * built by hand: el() makes a record with no platform element, addChild() hangs it under its
 * parent, and the finished tree is then queried. Parents go in before their children, because a
 * child whose parent the tree doesn't hold is refused. Frames have their origin at the top left,
 * with y growing downwards, except where a test flips them. Lists are compared whole, so their
 * order is part of what is tested.
 */
#include "context/BuildUITree.h"
#include "context/Geometry.h"
#include "context/UITree.h"
#include "platform/accessibility/FakeAccessibility.h"
#include "platform/nametagger/NameTagger.h"
#include "platform/x11/WindowList.h"
#include "context/AxManager.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

// A record without a platform element.
UIElementPtr el(const QString& role, QRectF f, std::optional<QString> value = std::nullopt,
                std::optional<QString> subrole = std::nullopt, std::optional<QString> description = std::nullopt,
                std::optional<QString> title = std::nullopt)
{
    // The counter runs on across tests, so each record gets an id of its own (E1, E2 and so on),
    // even where role and frame are the same.
    static int n = 0;
    auto e = std::make_shared<UIElement>(AccessibleElement(), QStringLiteral("E%1").arg(++n), role, f);
    e->value = value;
    e->subrole = subrole;
    e->description = description;
    e->title = title;
    return e;
}

// Writes each record as its role, with ":" and the value only if there is one. "AXButton" in an
// expected list therefore also says that the button has no value, while an empty value would still
// show as "AXButton:".
QStringList roles(const QList<UIElementPtr>& list)
{
    QStringList out;
    for (const auto& e : list)
        out << e->role + (e->value ? ":" + *e->value : QString());
    return out;
}

// Children come out last added first, each followed by its own subtree: a, b and c are added in
// that order, a1 goes under a, and the walk gives root, c, b, a, a1. The XML keeps the same order,
// which is why a is found at index 2 there.
TEST(UITreeTest, RootOnlyAndTraversalOrder)
{
    auto root = el("AXWindow", {0, 0, 500, 400});
    auto tree = UITree::create(root);
    EXPECT_EQ(tree->count(), 1);
    EXPECT_EQ(tree->allElements(), QList<UIElementPtr>{root});
    EXPECT_EQ(tree->parentOf(*root), nullptr);
    // A known element without children gives an empty list, while an unknown id gives no value at
    // all, so a caller can tell a leaf from an element outside the tree.
    EXPECT_EQ(tree->childrenOf(*root), QList<UIElementPtr>{});
    EXPECT_EQ(tree->clippedFrame(*root), QRectF(0, 0, 500, 400));
    EXPECT_FALSE(tree->childrenOfId("missing").has_value());

    // All three share a role, a frame and an empty platform handle, and all three are accepted:
    // records without a platform element do not count as repeats of each other.
    auto a = el("AXButton", {0, 0, 10, 10}), b = el("AXButton", {0, 0, 10, 10}), c = el("AXButton", {0, 0, 10, 10});
    auto a1 = el("AXStaticText", {0, 0, 5, 5});
    EXPECT_TRUE(tree->addChild(a, *root));
    EXPECT_TRUE(tree->addChild(b, *root));
    EXPECT_TRUE(tree->addChild(c, *root));
    EXPECT_TRUE(tree->addChild(a1, *a));
    EXPECT_FALSE(tree->addChild(a, *root)); // the same record twice
    // An unknown parent makes the tree refuse the child instead of hanging it under the root.
    EXPECT_FALSE(tree->addChildWithParentId(el("AXButton", {}), "missing"));
    EXPECT_EQ(tree->allElements(), (QList<UIElementPtr>{root, c, b, a, a1}));
    const XmlElement xml = tree->xmlDocument();
    ASSERT_EQ(xml.children.size(), 3);
    EXPECT_EQ(xml.children[0].attribute("id"), c->id);
    EXPECT_EQ(xml.children[2].children.size(), 1);
    // Asked of the record itself, without naming the tree: having been added is enough for it to
    // answer.
    EXPECT_EQ(a1->clippedFrame(), QRectF(0, 0, 5, 5));
    EXPECT_TRUE(a1->isVisibleInTree());
}

// Identity comes from the platform element, not from the record's id, so a second read of the same
// node is refused although its id is new. The refused record is not in the tree, hence a child
// offered under it is refused too, and the count stays at 2: the window and the first read.
TEST(UITreeTest, RepeatedPlatformElementIsRefusedWithItsSubtree)
{
    auto node = FakeAccessible::make("AXButton", {0, 0, 10, 10});
    auto root = el("AXWindow", {0, 0, 100, 100});
    auto tree = UITree::create(root);
    auto first = UIElement::createBasic(node->handle());
    auto again = UIElement::createBasic(node->handle()); // new id, same element
    EXPECT_TRUE(tree->addChild(first, *root));
    EXPECT_FALSE(tree->addChild(again, *root));
    EXPECT_FALSE(tree->addChild(el("AXStaticText", {}), *again));
    EXPECT_EQ(tree->count(), 2);
}

// A clipped frame is what the clipping ancestors leave of an element's own frame. The button at x
// 50 to 150 inside a scroll area ending at 100 keeps 50 to 100, so its width falls from 100 to 50,
// while its height of 20 is untouched.
TEST(UITreeTest, ClipRectanglesAndVisibility)
{
    auto window = el("AXWindow", {0, 0, 200, 200});
    auto tree = UITree::create(window);
    auto scroll = el("AXScrollArea", {0, 0, 100, 100});
    auto group = el("AXGroup", {0, 0, 300, 300});
    auto half = el("AXButton", {50, 50, 100, 20}); // half outside the scroll area
    auto outside = el("AXButton", {150, 150, 20, 20}); // wholly outside
    // Reaches to 450 in a window that ends at 200, and is still expected whole. It starts a
    // clipping region of its own, so its button at 400 counts as visible although it lies outside
    // the window.
    auto popover = el("AXPopover", {150, 150, 300, 300});
    auto inPopover = el("AXButton", {400, 400, 20, 20});
    // Two elements of no size at the same place, told apart by role: the group still counts as
    // visible, the button does not. Both clip to QRectF(), at 0,0, and not to an empty rectangle
    // at 10,10.
    auto emptyGroup = el("AXGroup", {10, 10, 0, 0});
    auto emptyButton = el("AXButton", {10, 10, 0, 0});
    // Clips its content despite its plain role and carries the landmark in its subrole: the button
    // at 40 to 70 is cut at 50, which leaves 10 by 10.
    auto main = el("AXUnknown", {0, 0, 50, 50}, std::nullopt, QString("AXLandmarkMain"));
    auto inMain = el("AXButton", {40, 40, 30, 30});
    tree->addChild(scroll, *window);
    tree->addChild(group, *scroll);
    tree->addChild(half, *group);
    tree->addChild(outside, *group);
    tree->addChild(popover, *window);
    tree->addChild(inPopover, *popover);
    tree->addChild(emptyGroup, *window);
    tree->addChild(emptyButton, *window);
    tree->addChild(main, *window);
    tree->addChild(inMain, *main);

    struct Case {
        UIElementPtr e;
        QRectF visible;
        bool isVisible;
    } cases[] = {
        {half, {50, 50, 50, 20}, true},
        {outside, {}, false},
        {group, {0, 0, 100, 100}, true}, // confined by the scroll area, not its own frame
        {popover, {150, 150, 300, 300}, true},
        {inPopover, {400, 400, 20, 20}, true},
        {emptyGroup, {}, true},
        {emptyButton, {}, false},
        {inMain, {40, 40, 10, 10}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tree->clippedFrame(*c.e), c.visible) << c.e->role.toStdString();
        EXPECT_EQ(tree->isVisible(*c.e), c.isVisible) << c.e->role.toStdString();
    }
    // An unknown id is answered with false rather than treated as an error.
    EXPECT_FALSE(tree->isVisibleId("missing"));
}

TEST(UITreeTest, EdgeLinesInsideWebAreas)
{
    struct Case {
        QRectF line;
        bool visibleInWeb;
    } cases[] = {
        {{0, 0, 100, 1}, true}, // full-width hairline on the top edge
        {{0, 0, 50, 1}, false}, // half as wide
        {{0, 98, 100, 2}, false}, // 2-point bar on the bottom edge
        {{0, 10, 1, 50}, false}, // 1-point bar on the left edge
        {{0, 0, 100, 3}, true}, // 3 points high
        {{10, 10, 80, 80}, true},
    };
    for (bool inWeb : {true, false}) {
        for (const auto& c : cases) {
            auto window = el("AXWindow", {0, 0, 100, 100});
            auto tree = UITree::create(window);
            auto web = el(inWeb ? "AXWebArea" : "AXScrollArea", {0, 0, 100, 100});
            // Stands between the web area and the line, so the rule has to look further up than
            // the direct parent.
            auto parent = el("AXGroup", {0, 0, 100, 100});
            auto line = el("AXGroup", c.line);
            tree->addChild(web, *window);
            tree->addChild(parent, *web);
            tree->addChild(line, *parent);
            EXPECT_EQ(tree->isVisible(*line), inWeb ? c.visibleInWeb : true) << c.line.y() << " " << c.line.width();
        }
    }
}

// Both the button and the fields contain the point, and the smaller area wins: 20 by 20 against
// 200 by 200. The two fields share one frame, so either may be returned, and the test checks the
// role instead of the record. The point is given as y 640 and flips to 800 - 640 = 160. On a
// screen 1080 high it would land at 440, outside them all.
TEST(UITreeTest, ElementAtPointPrefersTheSmallest)
{
    auto window = el("AXWindow", {0, 0, 1280, 800});
    auto tree = UITree::create(window);
    auto outer = el("AXButton", {100, 100, 200, 200});
    auto inner = el("AXTextField", {150, 150, 20, 20});
    auto twin = el("AXTextField", {150, 150, 20, 20});
    tree->addChild(outer, *window);
    tree->addChild(inner, *outer);
    tree->addChild(twin, *outer);
    // Screen coordinates have their origin at the bottom of the 800-point screen.
    const auto found = tree->elementAtPoint(160, 800 - 160);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->role, "AXTextField");
    // This point flips to y 795, inside the window but on none of its children: the window itself
    // is not given as an answer.
    EXPECT_EQ(tree->elementAtPoint(5, 5), nullptr);
}

// --- element queries

TEST(ElementQueriesTest, CandidateWalkRules)
{
    // The walk goes through elements that are no candidates themselves, and drops a sibling whose
    // frame repeats that of an earlier one. The link lies within the frames of both images, one
    // added before it and one after, and must still come out.
    auto window = el("AXWindow", {0, 0, 500, 500});
    auto tree = UITree::create(window);
    auto thin = el("AXGroup", {0, 0, 1, 100});
    auto underThin = el("AXButton", {0, 0, 1, 1}, QString("deep"));
    auto area1 = el("AXTextArea", {0, 100, 100, 50}, QString("one"));
    auto area2 = el("AXTextArea", {0, 100, 100, 50}, QString("two"));
    auto web = el("AXWebArea", {200, 0, 300, 300});
    auto firstImage = el("AXImage", {200, 0, 100, 100}, QString("first"));
    auto link = el("AXLink", {210, 10, 20, 20}, QString("link"));
    auto coveringImage = el("AXImage", {200, 0, 100, 100}, QString("cover"));
    tree->addChild(thin, *window);
    tree->addChild(underThin, *thin);
    tree->addChild(area1, *window);
    tree->addChild(area2, *window);
    tree->addChild(web, *window);
    tree->addChild(firstImage, *web);
    tree->addChild(link, *web);
    tree->addChild(coveringImage, *web);
    const QStringList walked = roles(tree->candidateElements(true));
    EXPECT_FALSE(walked.contains("AXTextArea:two")); // same frame as its sibling
    EXPECT_TRUE(walked.contains("AXTextArea:one"));
    EXPECT_TRUE(walked.contains("AXLink:link"));
    EXPECT_FALSE(walked.contains("AXButton:deep")); // 1 by 1: no candidate, though walked
}

// Each case builds its own small tree and states which elements remain when a container and its
// content say the same thing. The survivors are expected in the order they were added, unlike
// allElements(), which gives the last child first.
TEST(ElementQueriesTest, DeduplicationGoldenTable)
{
    struct Case {
        const char* name;
        std::function<std::shared_ptr<UITree>()> build;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {"button keeps itself, drops its label",
         [] {
             // The button has neither title nor value, yet it stands for the label inside it.
             auto w = el("AXWindow", {0, 0, 500, 500});
             auto t = UITree::create(w);
             auto b = el("AXButton", {10, 10, 100, 30});
             t->addChild(b, *w);
             t->addChild(el("AXStaticText", {10, 10, 100, 30}, QString("OK")), *b);
             return t;
         },
         {"AXButton"}},
        {"row keeps itself when its text is part of the title",
         [] {
             // "Inbox" is contained in "Inbox (3)", so the text adds nothing to the row.
             auto w = el("AXWindow", {0, 0, 500, 500});
             auto t = UITree::create(w);
             auto r = el("AXRow", {0, 0, 400, 20}, std::nullopt, std::nullopt, std::nullopt, QString("Inbox (3)"));
             t->addChild(r, *w);
             t->addChild(el("AXStaticText", {0, 0, 100, 20}, QString("Inbox")), *r);
             return t;
         },
         {"AXRow"}},
        {"row with two texts is replaced by them",
         [] {
             // The title covers the first text as before, but a second text is enough to make the
             // row give way to both.
             auto w = el("AXWindow", {0, 0, 500, 500});
             auto t = UITree::create(w);
             auto r = el("AXRow", {0, 0, 400, 20}, std::nullopt, std::nullopt, std::nullopt, QString("Inbox"));
             t->addChild(r, *w);
             t->addChild(el("AXStaticText", {0, 0, 100, 20}, QString("Inbox")), *r);
             t->addChild(el("AXStaticText", {100, 0, 100, 20}, QString("3")), *r);
             return t;
         },
         {"AXStaticText:Inbox", "AXStaticText:3"}},
        {"group described by its joined texts",
         [] {
             // "Jan" and "uary" joined without a space are exactly the description "January", so
             // the group says it all and its texts go.
             auto w = el("AXWindow", {0, 0, 500, 500});
             auto t = UITree::create(w);
             auto g = el("AXGroup", {0, 0, 200, 20}, std::nullopt, std::nullopt, QString("January"));
             t->addChild(g, *w);
             t->addChild(el("AXStaticText", {0, 0, 50, 20}, QString("Jan")), *g);
             t->addChild(el("AXStaticText", {50, 0, 50, 20}, QString("uary")), *g);
             return t;
         },
         {"AXGroup"}},
        {"group described otherwise keeps its texts",
         [] {
             // The same two texts under a description they do not add up to: now the group goes
             // and the texts stay.
             auto w = el("AXWindow", {0, 0, 500, 500});
             auto t = UITree::create(w);
             auto g = el("AXGroup", {0, 0, 200, 20}, std::nullopt, std::nullopt, QString("March"));
             t->addChild(g, *w);
             t->addChild(el("AXStaticText", {0, 0, 50, 20}, QString("Jan")), *g);
             t->addChild(el("AXStaticText", {50, 0, 50, 20}, QString("uary")), *g);
             return t;
         },
         {"AXStaticText:Jan", "AXStaticText:uary"}},
        {"texts on top of each other count once",
         [] {
             // The frame decides, not the value: "b" is lost because "a" already holds the same
             // place.
             auto w = el("AXWindow", {0, 0, 500, 500});
             auto t = UITree::create(w);
             t->addChild(el("AXStaticText", {0, 0, 50, 20}, QString("a")), *w);
             t->addChild(el("AXStaticText", {0, 0, 50, 20}, QString("b")), *w);
             return t;
         },
         {"AXStaticText:a"}},
        {"combo box stands for its content; empty cell is kept",
         [] {
             // The combo box has no value of its own and still replaces the text "x" in it. The
             // cell has neither value nor children, and is kept all the same.
             auto w = el("AXWindow", {0, 0, 500, 500});
             auto t = UITree::create(w);
             auto combo = el("AXComboBox", {0, 0, 100, 20});
             t->addChild(combo, *w);
             t->addChild(el("AXStaticText", {0, 0, 50, 20}, QString("x")), *combo);
             t->addChild(el("AXCell", {0, 100, 50, 20}), *w);
             return t;
         },
         {"AXComboBox", "AXCell"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roles(c.build()->candidateElements(false)), c.expected) << c.name;
}

// The query is matched without regard to case, spaces around or between words, or hyphens: "
// Save-As " finds both "save as" and "SaveAs". It is matched against roles too, so "button" finds
// the same two. "*" gives three of the five elements, leaving out the window and the scroll area,
// which are instead the two content regions.
TEST(ElementQueriesTest, SearchAndContentRegions)
{
    auto w = el("AXWindow", {0, 0, 500, 500});
    auto t = UITree::create(w);
    auto saveAs = el("AXButton", {0, 0, 100, 20}, std::nullopt, std::nullopt, std::nullopt, QString("save as"));
    auto saveAs2 = el("AXButton", {0, 30, 100, 20}, std::nullopt, std::nullopt, std::nullopt, QString("SaveAs"));
    auto field = el("AXTextField", {0, 60, 100, 20}, QString("text"));
    auto scroll = el("AXScrollArea", {0, 100, 300, 300});
    t->addChild(saveAs, *w);
    t->addChild(saveAs2, *w);
    t->addChild(field, *w);
    t->addChild(scroll, *w);
    EXPECT_EQ(t->searchElements("  Save-As ", false), (QList<UIElementPtr>{saveAs, saveAs2}));
    EXPECT_EQ(t->searchElements("button", false).size(), 2);
    EXPECT_EQ(t->searchElements("*", false).size(), 3);
    EXPECT_EQ(t->contentRegions(), (QList<UIElementPtr>{w, scroll}));
}

// --- geometry and the window list

TEST(GeometryTest, EdgesAndExactKeys)
{
    EXPECT_EQ(geometry::intersection({0, 0, 10, 10}, {10, 0, 10, 10}), QRectF()); // touching edges: nothing
    EXPECT_EQ(geometry::intersection({0, 0, 10, 10}, {5, 5, 10, 10}), QRectF(5, 5, 5, 5));
    EXPECT_TRUE(geometry::containsPoint({0, 0, 10, 10}, {0, 0}));
    EXPECT_FALSE(geometry::containsPoint({0, 0, 10, 10}, {10, 5})); // the right edge is outside
    // The key does not round: a height larger by a millionth gives another key.
    EXPECT_NE(geometry::key({0, 0, 10, 10}), geometry::key({0, 0, 10, 10.000001}));
    // The first screen's height turns a top-left rectangle into a bottom-left one and back.
    ASSERT_FALSE(QGuiApplication::screens().isEmpty());
    // The flip keeps x and the size, and turns y into h - y - height, because the origin moves
    // from the top edge to the bottom one. For y 20 and height 50 that is h - 70, and flipping
    // again gives h - (h - 70) - 50 = 20.
    const double h = QGuiApplication::screens().first()->geometry().height();
    ASSERT_GT(h, 100);
    const QRectF r(10, 20, 100, 50);
    EXPECT_EQ(flipToScreenCoordinates(r), QRectF(10, h - 70, 100, 50));
    EXPECT_EQ(flipToScreenCoordinates(QRectF(0, h - 50, 100, 50)), QRectF(0, 0, 100, 50));
    EXPECT_EQ(flipToScreenCoordinates(flipToScreenCoordinates(r)), r);

    FakeWindowList list;
    list.windows = {WindowInfo{7, {0, 0, 100, 50}, 0, 42, "Editor", QString("notes.txt")}};
    WindowListProvider::install(&list);
    ASSERT_EQ(WindowListProvider::current().onScreenWindows().size(), 1);
    EXPECT_EQ(WindowListProvider::current().onScreenWindows().first().windowName, "notes.txt");
    WindowListProvider::install(nullptr);
}

// --- names

TEST(NamesTest, TaggerAndUserNames)
{
    // A capital letter alone makes no name: "She", "They", "You", "Me", "Monday" and "Hello" are
    // all passed over. Places and organisations are returned along with people, without the full
    // stop that follows them. "@bob" is left to extractUsernames().
    struct Case {
        const char* text;
        QStringList names;
    } cases[] = {
        {"Meeting with Ann Lee and @bob", {"Ann Lee"}},
        {"She met him in Berlin. They work at Acme Corp.", {"Berlin", "Acme Corp"}},
        {"I told You and Me about it on Monday", {}},
        {"Ann Lee called.", {"Ann Lee"}},
        {"Hello there", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AxManager::personNames(c.text), c.names) << c.text;
    // Takes the words that begin with "@" just as they stand, so the comma and the full stop stay
    // on, and a lone "@" counts. The address has its "@" inside the word and is skipped. A line
    // break does not end a word, so "@carol" is part of the word that begins with "then" and is
    // not found.
    EXPECT_EQ(AxManager::extractUsernames("hi @bob, and mail@x.org @ then\n@carol @dave."),
              (QStringList{"@bob,", "@", "@dave."}));
}

// The labels here are capitalised word pairs such as "Open Recent" and "Print Preview", which look
// just like a first and last name. They must be kept out by where they stand in the tree, since
// their spelling doesn't give them away.
TEST(NamesTest, WindowTextInReadingOrderWithoutInterfaceLabels)
{
    auto w = el("AXWindow", {0, 0, 800, 600}, std::nullopt, std::nullopt, std::nullopt, QString("Notes - Text Editor"));
    auto t = UITree::create(w);
    auto menubar = el("AXMenuBar", {0, 0, 800, 20});
    t->addChild(menubar, *w);
    for (const char* label : {"File", "Open Recent", "New Window", "View"}) {
        auto item = el("AXMenuItem", {0, 0, 50, 20}, std::nullopt, std::nullopt, std::nullopt, QString(label));
        t->addChild(item, *menubar);
        t->addChild(el("AXStaticText", {0, 0, 20, 20}, QString("Ctrl+Shift+T")), *item);
    }
    auto toolbar = el("AXToolbar", {0, 20, 800, 30});
    t->addChild(toolbar, *w);
    for (const char* label : {"Save As", "Print Preview", "Find Next"})
        t->addChild(el("AXButton", {0, 20, 50, 30}, std::nullopt, std::nullopt, std::nullopt, QString(label)),
                    *toolbar);
    // A tab's title is left out as well, although it could be the name of a document.
    auto tabs = el("AXTabGroup", {0, 50, 800, 20});
    t->addChild(tabs, *w);
    t->addChild(el("AXRadioButton", {0, 50, 80, 20}, std::nullopt, QString("AXTabButton"), std::nullopt,
                   QString("Release Plan")),
                *tabs);
    auto text = el("AXTextArea", {0, 70, 800, 500});
    t->addChild(text, *w);
    t->addChild(el("AXStaticText", {0, 70, 800, 20}, QString("Alice wrote back.")), *text);
    t->addChild(el("AXStaticText", {0, 90, 800, 20}, QString("Then I met Alice Johnson and @bob in Berlin.")), *text);
    t->addChild(el("AXStaticText", {0, 110, 800, 20}, QString("Press Ctrl+D to save. Text Editor keeps a copy.")),
                *text);
    // The value is set by hand, so the test shows that a secure field is passed over even when its
    // record does hold text.
    auto secret = el("AXTextField", {0, 130, 200, 20}, QString("Mallory Secret"), QString("AXSecureTextField"));
    t->addChild(secret, *w);

    // The names come split into single words and without repeats: "Alice" is already listed, so
    // "Alice Johnson" adds only "Johnson". Usernames follow after all the names, which puts "@bob"
    // last although it stands before "Berlin" in the text. The application's name, given as the
    // second argument, is not reported where the text mentions it.
    const QStringList names = AxManager::namesInWindow(*t, "Text Editor");
    // In reading order; "Alice" at the start of a sentence stands as a name elsewhere.
    EXPECT_EQ(names, (QStringList{"Alice", "Johnson", "Berlin", "@bob"}));
}

// Unlike namesInWindow(), personNames() keeps a full name in one piece, so "Alice" and "Alice
// Johnson" are two entries. "Alice" counts even as the only word before the verb, where "Hello" in
// the table above does not.
TEST(NamesTest, AKnownNameCountsAtASentenceStart)
{
    EXPECT_EQ(AxManager::personNames("Alice called. Then I met Alice Johnson."),
              (QStringList{"Alice", "Alice Johnson"}));
    EXPECT_EQ(AxManager::personNames("Alice called."), QStringList{"Alice"});
    EXPECT_EQ(AxManager::personNames("I called Alice."), QStringList{"Alice"});
}

} // namespace
