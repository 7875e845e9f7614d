// The names a window's texts give: people named in fields, headers and running text, and
// none from the window's title, a page's title or a heading in title case.
#include "WindowNameLines.h"
#include "context/AxManager.h"
#include "context/UITree.h"

#include <gtest/gtest.h>

namespace {

struct Shown {
    const char* role;
    const char* title;
    const char* value;
};

struct WindowCase {
    const char* what;
    const char* windowTitle;
    std::vector<Shown> shown;
    QStringList names;
};

QStringList namesOf(const WindowCase& c)
{
    int n = 0;
    auto element = [&n](const QString& role, const char* title, const char* value) {
        auto e = std::make_shared<UIElement>(AccessibleElement(), QStringLiteral("E%1").arg(++n), role,
                                             QRectF(0, 0, 100, 20));
        if (title)
            e->title = QString::fromUtf8(title);
        if (value)
            e->value = QString::fromUtf8(value);
        return e;
    };
    auto window = element("AXWindow", c.windowTitle, nullptr);
    auto tree = UITree::create(window);
    for (const Shown& s : c.shown)
        tree->addChild(element(s.role, s.title, s.value), *window);
    return AxManager::namesInWindow(*tree, "Mail");
}

TEST(WindowNameCases, NamesFromWhatTheWindowShowsNoneFromTitlesAndHeadings)
{
    const std::vector<WindowCase> cases{
        {"a header field", "Inbox", {{"AXStaticText", "From: Alice Smith", nullptr}}, {"Alice", "Smith"}},
        {"a calendar entry in title case",
         "Calendar",
         {{"AXStaticText", "Lunch with Bob Jones", nullptr}},
         {"Bob", "Jones"}},
        {"a sentence opened by a verb",
         "Tasks",
         {{"AXStaticText", nullptr, "Call Erin Brown tomorrow"}},
         {"Erin", "Brown"}},
        {"a sender the title also names",
         "Re: Lunch \u2013 Carol Smith",
         {{"AXStaticText", "Carol Smith", nullptr}, {"AXStaticText", nullptr, "See you at noon."}},
         {"Carol", "Smith"}},
        {"the window's title alone", "Re: Lunch \u2013 Carol Smith", {}, {}},
        {"a page repeating the title",
         "Acceptance Notes Page \u2014 Web Browser",
         {{"AXWebArea", "Acceptance Notes Page", nullptr}},
         {}},
        {"headings in title case",
         "Documents",
         {{"AXHeading", "Quarterly Planning Review", nullptr},
          {"AXHeading", "Notes on the Budget", nullptr},
          {"AXHeading", "Review of Sales Figures", nullptr},
          {"AXStaticText", "Meeting: Annual Product Roadmap", nullptr}},
         {}},
    };
    for (const WindowCase& c : cases)
        EXPECT_EQ(namesOf(c), c.names) << c.what << ": " << namesOf(c).join(", ").toStdString();
}

// Each line of the table gives the names a person picks from it, in reading order: people
// in mail headers, invitations and rosters, none from interface words, codes or headings.
TEST(WindowNameLines, EachLineGivesTheNamesAPersonPicks)
{
    for (const windownames::Line& line : windownames::lines()) {
        const QStringList names = windownames::namesShown(QString::fromUtf8(line.text));
        EXPECT_EQ(names.join(", ").toStdString(), line.names.join(", ").toStdString())
            << line.kind << ": \"" << line.text << "\"";
    }
}

// A user name is the blank-separated piece that begins with the at sign, as it stands.
TEST(WindowNameLines, UserNamesArePiecesAsTheyStand)
{
    EXPECT_EQ(AxManager::extractUsernames("hi @bob, and mail@x.org @ then\n@carol @dave."),
              (QStringList{"@bob,", "@", "@dave."}));
    EXPECT_EQ(AxManager::extractUsernames("@carol.white\tjoined @erin_b"),
              (QStringList{"@carol.white\tjoined", "@erin_b"}));
}

} // namespace
