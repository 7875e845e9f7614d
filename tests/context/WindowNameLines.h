// Lines of the kinds a front window shows, each with the names a person would pick from
// it: the table the window-name tests hold the names to, and the context bench scores.
#pragma once

#include "context/AxManager.h"
#include "context/UITree.h"

#include <QSet>
#include <vector>

namespace windownames {

struct Line {
    const char* kind;
    const char* text;
    QStringList names; // the words, in reading order
};

inline const std::vector<Line>& lines()
{
    static const std::vector<Line> table{
        // Mail headers and actions.
        {"mail To list", "To: Alice Smith, Bob Jones", {"Alice", "Smith", "Bob", "Jones"}},
        {"mail Cc list", "Cc: Carol White; Dorothea Winterbottom", {"Carol", "White", "Dorothea", "Winterbottom"}},
        {"mail sender", "From: Maximilian Okonkwo <max.okonkwo@example.org>", {"Maximilian", "Okonkwo"}},
        {"mail To and Cc",
         "To: Priya Raman, Erin Brown; Cc: Alice Smith",
         {"Priya", "Raman", "Erin", "Brown", "Alice", "Smith"}},
        {"mail subject", "Subject: Lunch with Bob Jones and Carol White", {"Bob", "Jones", "Carol", "White"}},
        {"mail list", "Alice Smith and Bob Jones", {"Alice", "Smith", "Bob", "Jones"}},
        {"mail action", "Reply to Alice Smith", {"Alice", "Smith"}},
        {"mail action", "Email Bob Jones", {"Bob", "Jones"}},
        {"mail date", "Date: Tue, 14 May 2024 09:12:45 +0200", {}},
        // Calendar invitations and tasks.
        {"attendees", "Attendees: Alice Smith, Bob Jones", {"Alice", "Smith", "Bob", "Jones"}},
        {"attendees",
         "Attendees: Dorothea Winterbottom (organizer), Maximilian Okonkwo, Priya Raman",
         {"Dorothea", "Winterbottom", "Maximilian", "Okonkwo", "Priya", "Raman"}},
        {"invitation", "Invitation: Quarterly Review, Tue 14 May 2024 10:00\u201311:00", {}},
        {"reply to an invitation", "Accepted: Erin Brown", {"Erin", "Brown"}},
        {"calendar entry", "Weekly sync with Carol", {"Carol"}},
        {"calendar entry", "Dinner with Alice and Bob Jones", {"Alice", "Bob", "Jones"}},
        {"task", "Call Erin Brown", {"Erin", "Brown"}},
        {"task", "Call Erin Brown tomorrow", {"Erin", "Brown"}},
        // Chat rosters and messages.
        {"roster", "Alice Smith", {"Alice", "Smith"}},
        {"roster", "Bob Jones (away)", {"Bob", "Jones"}},
        {"roster", "Priya Raman is typing\u2026", {"Priya", "Raman"}},
        {"roster", "Maximilian Okonkwo \u00b7 Active now", {"Maximilian", "Okonkwo"}},
        {"chat message", "@carol.white joined the channel", {"@carol.white"}},
        {"chat message", "Thanks for the notes, Bob! See you in Lisbon.", {"Bob", "Lisbon"}},
        // Document headings, titles and text.
        {"heading", "Quarterly Planning Review", {}},
        {"heading", "Notes from Sales Meeting", {}},
        {"heading", "Onboarding Plan for Maximilian Okonkwo", {"Maximilian", "Okonkwo"}},
        {"heading", "Chapter 2: The Road to Lisbon", {"Lisbon"}},
        {"heading", "Q3", {}},
        {"document",
         "Notes from the call with Dorothea Winterbottom and Maximilian Okonkwo.",
         {"Dorothea", "Winterbottom", "Maximilian", "Okonkwo"}},
        {"document", "Lunch with Priya Raman in Lisbon", {"Priya", "Raman", "Lisbon"}},
        {"document", "Please review the Container settings before Q3.", {}},
        {"document", "Thanks for the update. See you on Monday.", {}},
        {"document", "She met him in Berlin. They work at Acme Corp.", {"Berlin", "Acme", "Corp"}},
        // Menu and toolbar labels.
        {"toolbar label", "New", {}},
        {"toolbar label", "Infobar", {}},
        {"toolbar label", "Container", {}},
        {"menu label", "Mark as Read", {}},
        {"menu label", "New Private Window", {}},
        {"menu label", "Save As\u2026", {}},
        {"toolbar label", "Reply All", {}},
        {"shortcut hint", "Close Tab Ctrl+W", {}},
        // File names.
        {"file name", "Invoice_Dorothea_Winterbottom_2024.pdf", {"Dorothea", "Winterbottom"}},
        {"file name", "Q3 Report - Sales.xlsx", {}},
        {"file name", "Notes from Alice Smith.docx", {"Alice", "Smith"}},
        {"file name", "IMG_2041.JPG", {}},
        // Sentences in German.
        {"German sentence", "Morgen treffe ich Anna Schmidt in Berlin.", {"Anna", "Schmidt", "Berlin"}},
        {"German sentence",
         "Herr M\u00fcller und Frau Schneider kommen aus M\u00fcnchen.",
         {"M\u00fcller", "Schneider", "M\u00fcnchen"}},
        {"German greeting", "Liebe Gr\u00fc\u00dfe, J\u00fcrgen", {"J\u00fcrgen"}},
        {"German calendar entry", "Besprechung mit J\u00fcrgen Weber am Montag", {"J\u00fcrgen", "Weber"}},
        {"German sentence", "Die Rechnung f\u00fcr das Projekt liegt im B\u00fcro.", {}},
    };
    return table;
}

// The names of a window that shows the line as a text, as a dictation's capture gives them.
inline QStringList namesShown(const QString& text)
{
    auto window = std::make_shared<UIElement>(AccessibleElement(), QStringLiteral("W"), QStringLiteral("AXWindow"),
                                              QRectF(0, 0, 800, 600));
    window->title = QStringLiteral("Front Window");
    auto tree = UITree::create(window);
    auto shown = std::make_shared<UIElement>(AccessibleElement(), QStringLiteral("T"), QStringLiteral("AXStaticText"),
                                             QRectF(0, 0, 800, 20));
    shown->value = text;
    tree->addChild(shown, *window);
    return AxManager::namesInWindow(*tree, QStringLiteral("Front Program"));
}

// How far the names found agree with the names wanted, word by word.
struct Agreement {
    qsizetype found = 0; // wanted and found
    qsizetype wrong = 0; // found, not wanted
    qsizetype missed = 0; // wanted, not found
    double precision() const { return found + wrong == 0 ? 1.0 : double(found) / double(found + wrong); }
    double recall() const { return found + missed == 0 ? 1.0 : double(found) / double(found + missed); }
    void add(const QStringList& got, const QStringList& wanted)
    {
        const QSet<QString> g(got.begin(), got.end()), w(wanted.begin(), wanted.end());
        for (const QString& word : g)
            (w.contains(word) ? found : wrong) += 1;
        for (const QString& word : w)
            missed += g.contains(word) ? 0 : 1;
    }
};

// The tagger's words of a list of names: without the user names ("@name"), which are no
// work of the tagger.
inline QStringList taggedWords(const QStringList& names)
{
    QStringList words;
    for (const QString& n : names)
        if (!n.startsWith(QLatin1Char('@')))
            words << n;
    return words;
}

} // namespace windownames
