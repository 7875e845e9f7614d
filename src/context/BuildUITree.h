#pragma once

#include "context/UITree.h"
#include "platform/x11/FrontApp.h"

#include <QUrl>
#include <optional>

// Turns a live accessibility hierarchy into a UITree. Synchronous; one walker serves one
// walk. Every walk is bounded: an element reached twice is refused by the tree, and the
// number of elements read is capped.
class BuildUITree {
public:
    BuildUITree(bool fetchSearchAttributes, bool useSearchPredicate, std::optional<QUrl> url = std::nullopt);

    std::optional<QUrl> url() const { return url_; }
    void setUrl(std::optional<QUrl> url) { url_ = std::move(url); }

    std::shared_ptr<UITree> fetchWindowUiTree(const UIElementPtr& window, const FrontApplication& app);
    std::shared_ptr<UITree> fetchWindowUiTreeForRef(const AXUIElement& window, const FrontApplication& app);
    std::shared_ptr<UITree> fetchNotionWindowUiTree(const UIElementPtr& window, const FrontApplication& app);
    // The application's menu bar; Linux desktops have no global one, so AT-SPI gives none.
    std::shared_ptr<UITree> fetchMenubarUiTree(const AXUIElement& application);
    // There is no menu bar with status items on Linux desktops: always empty.
    QList<std::shared_ptr<UITree>> fetchMenubarExtraUiTrees(const UIElementPtr& menubarRoot);
    // There is no Dock on Linux desktops: always nothing.
    std::shared_ptr<UITree> fetchDockUiTree();
    QList<UIElementPtr> searchChildren(const UIElement& element);
    QList<UIElementPtr> fetchChildren(const UIElement& element, const FrontApplication& app);

    // The search predicate of searchChildren.
    static QVariantMap searchPredicate();
    // The host of a browser-based editor whose pages are walked child by child.
    static inline const QString editorHost = QStringLiteral("vscode.dev");
    // Most elements one window walk reads.
    static constexpr int maxElements = 20000;

private:
    QList<UIElementPtr> createAll(const std::vector<AXUIElement>& refs) const;
    bool fetchSearchAttributes_;
    bool useSearchPredicate_;
    std::optional<QUrl> url_;
};
