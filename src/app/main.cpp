#include "app/Application.h"
#include "app/SingleInstance.h"
#include "platform/desktopentry/ApplicationEntry.h"
#include "core/Logging.h"
#include "settings/UserDefaults.h"

#include <QApplication>
#include <QFileInfo>
#include <QQuickWindow>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("sayloft"));
    QCoreApplication::setApplicationName(QStringLiteral("sayloft"));
    // Qt Quick draws the program's windows in software unless QT_QUICK_BACKEND names another
    // backend: they are flat 2D views, and OpenGL's libraries would stay mapped for the rest of
    // the session after the first window. The web engine of the HTML result view runs in its
    // helper program (sayloft-html-view), never here.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setDesktopFileName(QStringLiteral("sayloft"));
    Logging::install();
    if (auto level = Logging::levelFromName(UserDefaults::current().stringValue(SettingsKey::logLevel));
        level && qEnvironmentVariableIsEmpty("SAYLOFT_LOG_LEVEL")) {
        Logging::setLogLevel(*level);
    }

    // Paths are made absolute here: a running instance resolves them in its own folder.
    QStringList arguments;
    for (const QString& argument : QApplication::arguments().mid(1)) {
        const bool link = argument.startsWith(QLatin1String("sayloft:"), Qt::CaseInsensitive)
            || argument.startsWith(QLatin1String("file://"));
        arguments << (link ? argument : QFileInfo(argument).absoluteFilePath());
    }
    sayloft::app::SingleInstance instance(QStringLiteral("sayloft-")
                                          + qEnvironmentVariable("USER", QStringLiteral("user")));
    switch (instance.claim(arguments)) {
    case sayloft::app::SingleInstance::Claim::owner: break;
    case sayloft::app::SingleInstance::Claim::forwarded: return 0;
    case sayloft::app::SingleInstance::Claim::unreachable:
        std::fprintf(stderr, "%s\n", qPrintable(instance.errorString()));
        return 1;
    }

    ApplicationEntry::install(QCoreApplication::applicationFilePath());
    sayloft::app::Application application;
    QObject::connect(&instance, &sayloft::app::SingleInstance::argumentsReceived, &application,
                     &sayloft::app::Application::open);
    application.start();
    application.open(arguments);
    return app.exec();
}
