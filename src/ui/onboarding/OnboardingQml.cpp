#include "ui/onboarding/OnboardingQml.h"

#include "ui/kit/KitQml.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Sayloft_OnboardingPlugin)
// The model card comes from the models pane's module.
Q_IMPORT_QML_PLUGIN(Sayloft_ModelsPlugin)

void OnboardingQml::prepareEngine(QQmlEngine& engine)
{
    KitQml::prepareEngine(engine);
}
