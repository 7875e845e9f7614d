/*
 * Puts the models view into a real window and drives it with simulated input. A test calls
 * showModelsView first, looks up items by objectName, and passes them to click or hover, which aim
 * at the item's centre in window coordinates. The engine and the manager belong to the caller and
 * must outlive the view. Input and theme changes end in settle, which runs the event loop so that
 * bindings have caught up when the test reads on.
 */
#include "PaneTestSupport.h"

#include "support/TestSupport.h"
#include "ui/models/ModelsQml.h"

#include <QQmlExpression>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace panetest {

std::unique_ptr<QQuickView> showModelsView(QQmlEngine& engine, ModelManager& manager, QSize size)
{
    ModelsQml::prepareEngine(engine);
    auto view = std::make_unique<QQuickView>(&engine, nullptr);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    // Has to come before setSource, which creates the root object with these values.
    view->setInitialProperties({{QStringLiteral("modelManager"), QVariant::fromValue(&manager)}});
    view->setSource(QUrl(QStringLiteral("qrc:/Sayloft/Models/ModelsView.qml")));
    for (const QQmlError& error : view->errors())
        ADD_FAILURE() << error.toString().toStdString();
    view->resize(size);
    view->show();
    settle(100);
    return view;
}

namespace {
// Walks the visual tree: delegates and popups are child items, not always child objects.
void collect(QQuickItem* item, const QString& objectName, QList<QQuickItem*>& found, bool first)
{
    // With first set, the walk stops at the first match in depth-first order, parents before
    // children. Without it, matches inside matches are collected too.
    if (!item || (first && !found.isEmpty()))
        return;
    if (item->objectName() == objectName)
        found.append(item);
    for (QQuickItem* child : item->childItems())
        collect(child, objectName, found, first);
}
} // namespace

QQuickItem* find(QQuickItem* root, const QString& objectName)
{
    QList<QQuickItem*> found;
    collect(root, objectName, found, true);
    return found.isEmpty() ? nullptr : found.first();
}

QList<QQuickItem*> findAll(QQuickItem* root, const QString& objectName)
{
    QList<QQuickItem*> found;
    collect(root, objectName, found, false);
    return found;
}

QQuickItem* findInWindow(QQuickWindow* window, const QString& objectName)
{
    return find(window->contentItem(), objectName);
}

void click(QQuickItem* item)
{
    // A null item, as find returns for an unknown name, fails the test here but only leaves this
    // function; the caller runs on.
    ASSERT_TRUE(item);
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseMove(item->window(), centre);
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre);
    settle();
}

void hover(QQuickItem* item)
{
    ASSERT_TRUE(item);
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseMove(item->window(), centre);
    settle();
}

void typeText(QQuickWindow* window, const QString& text)
{
    // Text has to be Latin-1, since every character is sent as a single-byte key.
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
    settle();
}

void settle(int ms)
{
    testsupport::spin(std::chrono::milliseconds(ms));
}

void setAppearance(QQuickItem* anyItem, int value)
{
    QQmlExpression(qmlContext(anyItem), anyItem, QStringLiteral("Theme.appearanceOverride = %1").arg(value)).evaluate();
    settle();
}

} // namespace panetest
