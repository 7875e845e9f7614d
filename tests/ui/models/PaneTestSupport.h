#pragma once

#include "models/ModelManager.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <memory>

namespace panetest {

// ModelsView in a plain window on its own, bound to the manager; fails the test on QML
// errors.
std::unique_ptr<QQuickView> showModelsView(QQmlEngine& engine, ModelManager& manager, QSize size = {600, 720});

// The first item below root with the objectName whose property (if given) holds value.
QQuickItem* find(QQuickItem* root, const QString& objectName);
QList<QQuickItem*> findAll(QQuickItem* root, const QString& objectName);
// Items on the window's overlay (dialogs).
QQuickItem* findInWindow(QQuickWindow* window, const QString& objectName);

// Mouse and keys as a user gives them.
void click(QQuickItem* item);
void hover(QQuickItem* item);
void typeText(QQuickWindow* window, const QString& text);
void settle(int ms = 50);

// Light (1) or dark (2) appearance of the kit's theme.
void setAppearance(QQuickItem* anyItem, int value);

} // namespace panetest
