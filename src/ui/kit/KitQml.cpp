/*
 * Makes an engine find the compiled-in modules and gives it the two image providers.
 */
#include "ui/kit/KitQml.h"

#include "ui/kit/Assets.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Sayloft_KitPlugin)

void KitQml::prepareEngine(QQmlEngine& engine)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The engine owns its providers; checking first lets the same engine be prepared repeatedly
    // without replacing them.
    if (!engine.imageProvider(QStringLiteral("symbol")))
        engine.addImageProvider(QStringLiteral("symbol"), new SymbolImageProvider);
    if (!engine.imageProvider(QStringLiteral("asset")))
        engine.addImageProvider(QStringLiteral("asset"), new AssetImageProvider);
}
