#pragma once

#include "history/HistoryManager.h"
#include "ui/history/HistoryViewModel.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <memory>

namespace historytest {

// Writes count recording folders into the application folder's "recordings", newest
// first: the newest has two speakers, the second a language-model answer, the third
// an empty language model and no segments, the fourth no language model key and
// unlabelled segments; the rest plain text. Each has a 10 s output.wav of a tone.
void writeRecordings(int count);
QString recordingPath(int position); // 0: the newest

// HistoryView bound to the manager in a plain window, shown offscreen.
struct Window {
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickView> view;
    QQuickItem* root = nullptr;
    HistoryViewModel* viewModel() const;
    QQuickItem* item(const QString& objectName) const;
    QList<QQuickItem*> items(const QString& objectName) const; // visible ones, in scene order
};
std::unique_ptr<Window> showHistory(HistoryManager& manager, QSize size = {1000, 760});

void click(QQuickView* view, QQuickItem* item, Qt::KeyboardModifiers modifiers = {},
           Qt::MouseButton button = Qt::LeftButton);

} // namespace historytest
