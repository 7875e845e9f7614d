#include "ui/history/HistoryQml.h"

#include "ui/kit/KitQml.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Sayloft_HistoryPlugin)

void HistoryQml::prepareEngine(QQmlEngine& engine)
{
    KitQml::prepareEngine(engine);
}

QUrl HistoryQml::historyViewUrl()
{
    return QUrl(QStringLiteral("qrc:/Sayloft/History/HistoryView.qml"));
}
