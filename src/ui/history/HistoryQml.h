#pragma once

#include <QUrl>

class QQmlEngine;

namespace HistoryQml {
// Prepares an engine for Sayloft.History (and the kit beneath it).
void prepareEngine(QQmlEngine& engine);
// The root view of the history window; its required property is historyManager.
QUrl historyViewUrl();
} // namespace HistoryQml
