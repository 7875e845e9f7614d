#include "context/AxManager.h"
#include "platform/nametagger/NameTagger.h"

#include <QRegularExpression>
#include <QSet>

QStringList AxManager::personNames(const QString& text)
{
    return NameTagger::current().names(text);
}

QStringList AxManager::extractUsernames(const QString& text)
{
    QStringList out;
    for (QString piece : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!piece.startsWith(QLatin1Char('@')))
            continue;
        // Punctuation that ends the sentence is no part of the name ("@bob." is "@bob").
        while (piece.size() > 1 && QStringLiteral(".,;:!?)\"'").contains(piece.back()))
            piece.chop(1);
        out << piece;
    }
    return out;
}

namespace {

// Roles whose texts are labels of the interface, with everything below them.
bool isInterfaceLabel(const UIElement& e)
{
    static const QSet<QString> roles{"AXMenuBar",    "AXMenu",     "AXMenuItem",    "AXMenuBarItem",
                                     "AXMenuButton", "AXButton",   "AXPopUpButton", "AXToolbar",
                                     "AXTabGroup",   "AXCheckBox", "AXHelpTag"};
    return roles.contains(e.role) || e.subrole == QLatin1String("AXTabButton");
}

// Names of keys as shortcut hints show them.
bool isKeyName(const QString& word)
{
    static const QSet<QString> keys{"ctrl",     "control", "alt",    "altgr", "shift",  "super", "meta",      "cmd",
                                    "esc",      "escape",  "tab",    "enter", "return", "space", "backspace", "del",
                                    "delete",   "ins",     "insert", "home",  "end",    "pgup",  "pgdn",      "pageup",
                                    "pagedown", "up",      "down",   "left",  "right"};
    const QString w = word.toLower();
    if (keys.contains(w))
        return true;
    if (w.size() >= 2 && w.size() <= 3 && w.startsWith(QLatin1Char('f')) && w.mid(1).toInt() > 0)
        return true; // F1 to F35
    return false;
}

// The words of a text after its field label ("From: Alice Smith" is "Alice Smith").
QStringList wordsAfterLabel(const QString& text)
{
    const qsizetype colon = text.lastIndexOf(QLatin1String(": "));
    return (colon < 0 ? text : text.mid(colon + 2)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A text in title case ("Quarterly Planning Review", "Notes on the Budget"): its capitals
// tell nothing of names. Two capitalised words count as title case only with an article
// or a preposition between them ("Alice Smith" and "Bob and Alice" are names).
bool isTitleCase(const QString& text)
{
    static const QSet<QString> conjunctions{"and", "or", "nor", "but", "vs"};
    static const QSet<QString> minorWords{"a",  "an",  "the", "and",  "or",   "nor", "but",  "of",   "in",   "on", "at",
                                          "to", "for", "by",  "with", "from", "as",  "into", "over", "upon", "vs"};
    int capitalised = 0;
    bool linkedByPreposition = false;
    for (const QString& word : wordsAfterLabel(text)) {
        if (!word.front().isLetter())
            continue; // numbers, dashes, "@name"
        if (word.front().isLower()) {
            if (!minorWords.contains(word))
                return false; // running text
            linkedByPreposition = linkedByPreposition || (capitalised > 0 && !conjunctions.contains(word));
            continue;
        }
        ++capitalised;
    }
    return capitalised >= 3 || (capitalised == 2 && linkedByPreposition);
}

// What of a title-case text may name people: the capitalised words right after "with",
// "from" or "by" ("Lunch with Bob Jones"), each run with the word before it, so that it
// reads as running text.
QString peopleInTitle(const QString& text)
{
    static const QSet<QString> before{"with", "from", "by"};
    const QStringList words = wordsAfterLabel(text);
    QStringList phrases;
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        if (!before.contains(words[i]))
            continue;
        qsizetype end = i + 1;
        while (end < words.size() && words[end].front().isUpper())
            ++end;
        if (end > i + 1)
            phrases << words.mid(i, end - i).join(QLatin1Char(' '));
        i = end - 1;
    }
    return phrases.join(QChar(0x2029));
}

// Elements whose texts name the document or the program as the window's title does: the
// window itself, a page, a tab.
bool namesTheDocument(const UIElement& e)
{
    return e.role == QLatin1String("AXWindow") || e.role == QLatin1String("AXWebArea")
        || e.subrole == QLatin1String("AXTabButton");
}

// Most characters of the focused field's text that are read for names.
constexpr qsizetype focusedTextLimit = 20000;

} // namespace

QStringList AxManager::namesInWindow(const UITree& tree, const QString& applicationName,
                                     const std::optional<QString>& focusedText)
{
    // The window's texts in reading order (depth first, first child first), each distinct
    // text once, leaving out interface labels and password fields, and what the window's
    // title says where the window, a page or a tab repeats it: the title names the
    // document or the program, not people. A field of the window that shows a name the
    // title also holds (a mail's sender) keeps it.
    const QString windowTitle = tree.root() ? tree.root()->title.value_or(QString()).trimmed() : QString();
    QStringList texts;
    QSet<QString> seen;
    auto add = [&](QString text, bool namesDocument) {
        text.remove(QChar(0xFFFC)); // the places of embedded objects in a page's text
        text = text.trimmed();
        if (namesDocument && !windowTitle.isEmpty() && windowTitle.contains(text))
            return;
        if (isTitleCase(text))
            text = peopleInTitle(text);
        if (text.isEmpty() || seen.contains(text))
            return;
        seen.insert(text);
        texts << text;
    };
    QList<UIElementPtr> stack{tree.root()};
    while (!stack.isEmpty()) {
        const UIElementPtr e = stack.takeLast();
        if (!e || isInterfaceLabel(*e) || e->isPassword())
            continue;
        const bool document = e == tree.root() || namesTheDocument(*e);
        for (const auto* field : {&e->title, &e->value, &e->description})
            if (*field)
                add(**field, document);
        const auto children = tree.childrenOf(*e).value_or(QList<UIElementPtr>{});
        for (auto it = children.crbegin(); it != children.crend(); ++it)
            stack.append(*it);
    }
    // The field the user dictates into, which the walk may not have reached.
    if (focusedText)
        add(focusedText->left(focusedTextLimit), false);
    // One text: a paragraph break between elements, so that no name runs into the next
    // element's text, while a name that stands in running text anywhere counts everywhere.
    QString windowText = texts.join(QChar(0x2029));
    // Shortcut hints ("Ctrl+Shift+T") are no words of the text: a break stands for them.
    static const QRegularExpression shortcut(
        QStringLiteral("\\b(?:Ctrl|Control|Alt|AltGr|Shift|Super|Meta|Cmd)(?:\\+\\S+)+"));
    windowText.replace(shortcut, QStringLiteral(";"));
    const QSet<QString> applicationWords = [&] {
        QSet<QString> words;
        for (const auto& w : applicationName.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            words.insert(w.toLower());
        return words;
    }();
    QStringList words;
    for (const QString& name : personNames(windowText))
        for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (word.size() > 1 && !isKeyName(word) && !applicationWords.contains(word.toLower()))
                words << word;
    words << extractUsernames(QString(windowText).replace(QChar(0x2029), QLatin1Char(' ')));
    QStringList out;
    QSet<QString> distinct;
    for (const auto& w : std::as_const(words))
        if (!distinct.contains(w)) {
            distinct.insert(w);
            out << w;
        }
    return out;
}
