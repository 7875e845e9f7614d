// The names a window's texts give: people named in fields, headers and running text, and
// none from the window's title, a page's title or a heading in title case.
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

} // namespace
