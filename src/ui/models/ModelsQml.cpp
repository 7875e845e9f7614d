/*
 * Links the statically built QML plugin in and passes engine setup to the kit.
 */
#include "ui/models/ModelsQml.h"

#include "ui/kit/KitQml.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Sayloft_ModelsPlugin)

void ModelsQml::prepareEngine(QQmlEngine& engine)
{
    KitQml::prepareEngine(engine);
}
