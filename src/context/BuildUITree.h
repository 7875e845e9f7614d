#pragma once

#include "context/UITree.h"
#include "platform/x11/FrontApp.h"

#include <QDeadlineTimer>

// Turns a live accessibility hierarchy into a UITree. Synchronous; one walker serves one
// walk. Every walk is bounded: an element reached twice is refused by the tree, and the
// number of elements read is capped.
class BuildUITree {
public:
    BuildUITree(bool fetchSearchAttributes, bool useSearchPredicate);

    // Ends a walk that is still reading at this time; the tree then holds what was read.
    void setDeadline(QDeadlineTimer deadline) { deadline_ = deadline; }
    // Whether the last walk stopped early: at the deadline or at maxElements.
    bool wasCut() const { return cut_; }
    // Whether the last walk found a shown page whose text it could not read, or, in a
    // browser, no page at all (a program met for the first time may still be building the
    // page's tree).
    bool missedPageText() const { return missedPageText_; }
    // Whether a window is read at once where the application can answer so (the
    // default), rather than walked element by element. Browsers are walked: their pages
    // are searched, not read.
    void setReadInBulk(bool inBulk) { readInBulk_ = inBulk; }

    std::shared_ptr<UITree> fetchWindowUiTree(const UIElementPtr& window, const FrontApplication& app);
    std::shared_ptr<UITree> fetchWindowUiTreeForRef(const AccessibleElement& window, const FrontApplication& app);
    // Notion's window holds its page below the element at the window's centre.
    std::shared_ptr<UITree> fetchNotionWindowUiTree(const UIElementPtr& window, const FrontApplication& app);
    // The controls below an element, found by one search of the application.
    QList<UIElementPtr> searchChildren(const UIElement& element);
    AccessibleList fetchChildren(const UIElement& element);

    // The headings and paragraphs of a page, with their text, found by one search.
    QList<UIElementPtr> searchDocumentText(const AccessibleElement& document);
    // The shown pages (documents) of a window, found by one search of the application.
    static AccessibleList shownPages(const AccessibleElement& window);
    // The same, read again a moment later while a page met for the first time is still
    // building its tree (the search finds nothing yet, or more each time), within the
    // walk's deadline.
    QList<UIElementPtr> readDocumentText(const AccessibleElement& document);

    // What searchChildren and searchDocumentText ask for.
    static MatchRule searchRule();
    static MatchRule documentTextRule();
    // Most texts read of one page.
    static constexpr int maxDocumentTexts = 200;
    // How long a page still building its tree is given between two reads of its text, and
    // the most reads.
    static constexpr int documentRereadMs = 40;
    static constexpr int maxDocumentReads = 5;
    // Most elements one window walk reads.
    static constexpr int maxElements = 20000;
    // Most children read of one element.
    static constexpr int maxChildren = 1000;

private:
    QList<UIElementPtr> createAll(const AccessibleList& refs);
    // The tree the walk would build, from the window's subtree read at once; null when
    // the application cannot answer so.
    std::shared_ptr<UITree> fetchWindowUiTreeInBulk(const UIElementPtr& window);
    // The page's controls, found by one search, and its texts (read before the walk, else
    // now).
    void addSearchedChildren(UITree& tree, const UIElementPtr& webArea, const QList<UIElementPtr>* texts);
    bool fetchSearchAttributes_;
    bool useSearchPredicate_;
    QDeadlineTimer deadline_{QDeadlineTimer::Forever};
    bool cut_ = false;
    bool readInBulk_ = true;
    bool missedPageText_ = false;
    bool readPageText_ = false; // the walk read a page's text
};
