/*
 * Creates the recording window from its QML view and keeps its corner radius in step with the
 * minimised state.
 */
#include "ui/recording/RecordingQml.h"

#include "ui/kit/KitQml.h"
#include "ui/kit/Windows.h"
#include "ui/recording/RecordingViewController.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Sayloft_RecordingPlugin)

void RecordingQml::prepareEngine(QQmlEngine& engine)
{
    KitQml::prepareEngine(engine);
}

RecordingWindow* RecordingQml::makeRecordingWindow(QQmlEngine& engine, RecordingViewController* controller,
                                                   const std::optional<QPoint>& origin)
{
    prepareEngine(engine);
    const bool minimized = controller->applicationState()->isMinimized();
    // The leading :: is needed, as the plain name would find this function itself.
    RecordingWindow* window
        = ::makeRecordingWindow(&engine, QUrl(QStringLiteral("qrc:/Sayloft/Recording/RecordingView.qml")),
                                {{QStringLiteral("controller"), QVariant::fromValue(controller)}}, origin, minimized);
    // Using the window as context ends the connection when the window is destroyed. The lambda
    // also reads the controller, which must be alive whenever the signal fires.
    QObject::connect(
        controller->applicationState(), &RecordingWindowState::isMinimizedChanged, window,
        [window, controller] { window->setCornerRadius(controller->applicationState()->isMinimized() ? 24 : 16); });
    return window;
}
