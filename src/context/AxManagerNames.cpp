#include "core/Logging.h"
#include "context/AxManager.h"
#include "context/BuildUITrees.h"
#include "context/ElementSearch.h"
#include "platform/nametagger/NameTagger.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <thread>

QStringList AxManager::personNames(const QString& text) { return NameTagger::shared().names(text); }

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

QStringList AxManager::namesFromFrontWindowBlocking()
{
    const auto app = FrontAppProvider::shared().frontmostApplication();
    if (!app) {
        qCWarning(lcContext).noquote() << "Failed to get frontmost application";
        return {};
    }
    const AccessibleElement appElement = AccessibilityService::shared().applicationElement(app->pid);
    const AccessibleElement windowRef = elements::activeWindow(appElement);
    const UIElementPtr window = windowRef ? UIElement::createFull(windowRef) : nullptr;
    if (!window) {
        qCWarning(lcContext).noquote() << "Failed to get frontmost window";
        return {};
    }
    const auto trees = BuildUITrees(*app, window, true).buildBlocking();
    if (!trees || !trees->frontmostWindowUiTree) {
        qCWarning(lcContext).noquote() << "Couldnt find frontmost window UI tree";
        return {};
    }
    // Each distinct text once, never a password field's.
    QStringList texts;
    QSet<QString> seen;
    for (const auto& e : trees->frontmostWindowUiTree->allElements()) {
        if (e->isPassword())
            continue;
        for (const auto* field : {&e->title, &e->value, &e->description})
            if (*field && !seen.contains(**field)) {
                seen.insert(**field);
                texts << **field;
            }
    }
    const QString windowText = texts.join(QLatin1Char(' '));
    QStringList words;
    // Names are found text by text, so that one element's text does not run into the next.
    for (const QString& t : std::as_const(texts))
        for (const QString& name : personNames(t))
            words << name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    words << extractUsernames(windowText);
    QStringList out;
    QSet<QString> distinct;
    for (const auto& w : std::as_const(words))
        if (!distinct.contains(w)) {
            distinct.insert(w);
            out << w;
        }
    return out;
}

void AxManager::namesFromFrontWindow(QObject* context, std::function<void(QStringList)> done)
{
    QPointer<QObject> target(context);
    std::thread([this, target, done = std::move(done)] {
        QStringList names = namesFromFrontWindowBlocking();
        QMetaObject::invokeMethod(qApp, [target, done, names] {
            if (target)
                done(names);
        }, Qt::QueuedConnection);
    }).detach();
}
