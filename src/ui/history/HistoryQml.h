#pragma once

#include <QUrl>
#include <functional>

class HistoryManager;
class NormalWindow;
class QQmlEngine;

namespace HistoryQml {
// Prepares an engine for Sayloft.History (and the kit beneath it).
void prepareEngine(QQmlEngine& engine);
// The root view of the history window; its required property is historyManager.
QUrl historyViewUrl();
// The kit's NormalWindow "History" hosting HistoryView over the manager; onClose runs
// when the user closes it.
NormalWindow* makeHistoryWindow(QQmlEngine& engine, HistoryManager* manager, std::function<void()> onClose);
} // namespace HistoryQml
