#include "app/Application.h"
#include "app/QuitOnSignal.h"
#include "app/SingleInstance.h"
#include "platform/desktopentry/ApplicationEntry.h"
#include "core/Logging.h"
#include "platform/alerts/AlertPresenter.h"
#include "reporting/ReportClient.h"
#include "settings/DiagnosticsSettings.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QQuickWindow>
#include <cstdio>
#include <memory>

namespace {

using sayloft::app::SingleInstance;

// A running instance took the connection but has not answered: says so on the desktop and
// goes on waiting for it, until it answers and takes the arguments, or until no instance
// runs and this process becomes it. Unreachable only when the user stops waiting; the
// arguments go out only once the instance answered, so nothing was handed over then.
SingleInstance::Claim waitForHandOver(SingleInstance& instance, const QStringList& arguments,
                                      sayloft::app::QuitOnSignal& quitSignal)
{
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
    instance.keepHandingOver(arguments);
    const std::unique_ptr<WaitingAlert> alert = AlertPresenter::current().showWaiting(
        AlertPresenter::Style::warning, QStringLiteral("Sayloft"),
        QStringLiteral("Sayloft is running but does not answer."),
        arguments.isEmpty()
            ? QStringLiteral("Sayloft goes on trying to reach it.")
            : QStringLiteral("Sayloft hands it %1 as soon as it answers.").arg(arguments.join(QStringLiteral(", "))),
        QStringLiteral("Stop Waiting"));
    QObject::connect(alert.get(), &WaitingAlert::finished, &loop, &QEventLoop::quit);
    QObject::connect(&quitSignal, &sayloft::app::QuitOnSignal::quitRequested, alert.get(), &WaitingAlert::close);
    loop.exec();
    const bool nothingSent = instance.stopHandingOver();
    if (claim == SingleInstance::Claim::unreachable)
        std::fprintf(stderr,
                     nothingSent ? "Stopped waiting: nothing was handed over.\n"
                                 : "Stopped waiting: Sayloft answered just now, and the arguments went out "
                                   "without a confirmation.\n");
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
    // Reports leave the machine through this client, kept for the process (reports come from
    // any thread up to the end); it sends only once error reporting starts it.
    CrashReporter::install(new ReportClient());
    sayloft::app::QuitOnSignal quitSignal;
    // Queued: a signal that comes while the program starts is taken up by its event loop.
    QObject::connect(&quitSignal, &sayloft::app::QuitOnSignal::quitRequested, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);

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
        claim = waitForHandOver(instance, arguments, quitSignal);
    }
    switch (claim) {
    case SingleInstance::Claim::owner: break;
    case SingleInstance::Claim::forwarded: return 0;
    case SingleInstance::Claim::unreachable: return 1;
    }

    ApplicationEntry::install(QCoreApplication::applicationFilePath());
    sayloft::app::Application application;
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &application, &sayloft::app::Application::open);
    application.start();
    application.open(arguments);
    return app.exec();
}
