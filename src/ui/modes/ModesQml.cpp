/*
 * Pulls the module's static plugin into the program and leaves engine setup to the kit.
 */
#include "ui/modes/ModesQml.h"

#include "ui/kit/KitQml.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Sayloft_ModesPlugin)

void ModesQml::prepareEngine(QQmlEngine& engine)
{
    KitQml::prepareEngine(engine);
}
