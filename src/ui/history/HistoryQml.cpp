/*
 * Hosts the history view in a normal window: the engine is prepared first, then the view is loaded
 * with the manager as its initial property.
 */
#include "ui/history/HistoryQml.h"

#include "history/HistoryManager.h"
#include "ui/kit/KitQml.h"
#include "ui/kit/Windows.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

// A statically linked QML plugin needs this reference, or the linker may drop it and the import
// would fail.
Q_IMPORT_QML_PLUGIN(Sayloft_HistoryPlugin)

void HistoryQml::prepareEngine(QQmlEngine& engine)
{
    KitQml::prepareEngine(engine);
}

QUrl HistoryQml::historyViewUrl()
{
    return QUrl(QStringLiteral("qrc:/Sayloft/History/HistoryView.qml"));
}

NormalWindow* HistoryQml::makeHistoryWindow(QQmlEngine& engine, HistoryManager* manager, std::function<void()> onClose)
{
    prepareEngine(engine);
    NormalWindow* window
        = makeNormalWindow(&engine, QStringLiteral("History"), historyViewUrl(),
                           {{QStringLiteral("historyManager"), QVariant::fromValue(manager)}}, std::move(onClose));
    window->setTitle(QStringLiteral("History"));
    return window;
}
