#include "app/Application.h"
#include "app/SingleInstance.h"
#include "platform/desktopentry/ApplicationEntry.h"
#include "core/Logging.h"
#include "settings/DiagnosticsSettings.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QQuickWindow>
#include <cstdio>

namespace {

using sayloft::app::SingleInstance;

// A running instance took the connection but has not answered: says so on the desktop and
// goes on handing the arguments over until it takes them, or until no instance runs and
// this process becomes it. Unreachable only when the user stops waiting.
SingleInstance::Claim waitForHandOver(SingleInstance& instance, const QStringList& arguments)
{
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Sayloft"),
                      QStringLiteral("Sayloft is running but does not answer."));
    alert.setInformativeText(
        arguments.isEmpty()
            ? QStringLiteral("Sayloft goes on trying to reach it.")
            : QStringLiteral("Sayloft hands it %1 as soon as it answers.").arg(arguments.join(QStringLiteral(", "))));
    alert.setStandardButtons(QMessageBox::Cancel);
    alert.button(QMessageBox::Cancel)->setText(QStringLiteral("Stop Waiting"));
    QEventLoop loop;
    auto claim = SingleInstance::Claim::unreachable;
    QObject::connect(&instance, &SingleInstance::handedOver, &loop, [&] {
        claim = SingleInstance::Claim::forwarded;
        loop.quit();
    });
    QObject::connect(&instance, &SingleInstance::becameOwner, &loop, [&] {
        claim = SingleInstance::Claim::owner;
        loop.quit();
    });
    QObject::connect(&alert, &QMessageBox::finished, &loop, &QEventLoop::quit);
    instance.keepHandingOver(arguments);
    alert.show();
    loop.exec();
    instance.stopHandingOver();
    return claim;
}

} // namespace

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
    DiagnosticsSettings::applyLogLevel();

    // Paths are made absolute here: a running instance resolves them in its own folder.
    QStringList arguments;
    for (const QString& argument : QApplication::arguments().mid(1)) {
        const bool link = argument.startsWith(QLatin1String("sayloft:"), Qt::CaseInsensitive)
            || argument.startsWith(QLatin1String("file://"));
        arguments << (link ? argument : QFileInfo(argument).absoluteFilePath());
    }
    SingleInstance instance(QStringLiteral("sayloft-") + qEnvironmentVariable("USER", QStringLiteral("user")));
    SingleInstance::Claim claim = instance.claim(arguments);
    if (claim == SingleInstance::Claim::unreachable) {
        std::fprintf(stderr, "%s\n", qPrintable(instance.errorString()));
        claim = waitForHandOver(instance, arguments);
    }
    switch (claim) {
    case SingleInstance::Claim::owner: break;
    case SingleInstance::Claim::forwarded: return 0;
    case SingleInstance::Claim::unreachable:
        std::fprintf(stderr, "Stopped waiting: nothing was handed over.\n");
        return 1;
    }

    ApplicationEntry::install(QCoreApplication::applicationFilePath());
    sayloft::app::Application application;
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &application, &sayloft::app::Application::open);
    application.start();
    application.open(arguments);
    return app.exec();
}
