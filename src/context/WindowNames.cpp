#include "context/AxManager.h"
#include "platform/nametagger/NameTagger.h"

#include <QSet>

QStringList AxManager::personNames(const QString& text)
{
    return NameTagger::current().names(text);
}

QStringList AxManager::extractUsernames(const QString& text)
{
    // The pieces between blanks (U+0020 only) that begin with the at sign, as they stand.
    QStringList out;
    for (const QString& piece : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (piece.startsWith(QLatin1Char('@')))
            out << piece;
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

// Elements whose texts name the document or the program as the window's title does: the
// window itself and a page (a tab is an interface label).
bool namesTheDocument(const UIElement& e)
{
    return e.role == QLatin1String("AXWindow") || e.role == QLatin1String("AXWebArea");
}

// Most characters of the focused field's text that are read for names.
constexpr qsizetype focusedTextLimit = 20000;

} // namespace

QStringList AxManager::namesInWindow(const UITree& tree, const QString& applicationName,
                                     const std::optional<QString>& focusedText)
{
    // The window's texts in reading order (depth first, first child first), each distinct
    // text once, leaving out interface labels and password fields, and what the window's
    // title says where the window or a page repeats it: the title names the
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
    // element's text.
    const QString windowText = texts.join(QChar(0x2029));
    const QSet<QString> applicationWords = [&] {
        QSet<QString> words;
        for (const auto& w : applicationName.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            words.insert(w.toLower());
        return words;
    }();
    QStringList words;
    for (const QString& name : personNames(windowText))
        for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (word.size() > 1 && !applicationWords.contains(word.toLower()))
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
