/*
 * Builds the onboarding window's content by naming its QML view and packing the application's
 * managers into that view's initial properties.
 */
#include "ui/onboarding/OnboardingQml.h"

#include "ui/kit/KitQml.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

// Links the statically built QML plugin into the program; without the reference the linker may
// drop it and its types.
Q_IMPORT_QML_PLUGIN(Sayloft_OnboardingPlugin)
// The model card comes from the models pane's module.
Q_IMPORT_QML_PLUGIN(Sayloft_ModelsPlugin)

void OnboardingQml::prepareEngine(QQmlEngine& engine)
{
    KitQml::prepareEngine(engine);
}

QmlContent OnboardingQml::content(ModeManager* modeManager, ModelManager* modelManager, AudioManager* audioManager,
                                  ShortcutRegistrar* registrar)
{
    // The keys must match the view's property names exactly.
    const QVariantMap properties{
        {QStringLiteral("modeManager"), QVariant::fromValue(modeManager)},
        {QStringLiteral("modelManager"), QVariant::fromValue(modelManager)},
        {QStringLiteral("audioManager"), QVariant::fromValue(audioManager)},
        {QStringLiteral("registrar"), QVariant::fromValue(registrar)},
    };
    return QmlContent::moduleType(QString::fromLatin1(uri), QString::fromLatin1(viewType), properties);
}
