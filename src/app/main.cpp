#include "app/Application.h"
#include "app/QuitOnSignal.h"
#include "app/SingleInstance.h"
#include "platform/desktopentry/ApplicationEntry.h"
#include "core/Alerts.h"
#include "core/Logging.h"
#include "settings/DiagnosticsSettings.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QQuickWindow>
#include <QWindow>
#include <cstdio>

namespace {

using sayloft::app::SingleInstance;

// Keys the stopped instance holds with a passive grab (Escape while it records) would go to
// it, not to the alert: while the alert is the active window it holds the keyboard itself.
class KeyboardWhileActive final : public QObject {
public:
    explicit KeyboardWhileActive(QWidget& window)
        : QObject(&window)
        , window_(window)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && window_.windowHandle()) {
            if (event->type() == QEvent::WindowActivate)
                window_.windowHandle()->setKeyboardGrabEnabled(true);
            else if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide)
                window_.windowHandle()->setKeyboardGrabEnabled(false);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& window_;
};

// A running instance took the connection but has not answered: says so on the desktop and
// goes on waiting for it, until it answers and takes the arguments, or until no instance
// runs and this process becomes it. Unreachable only when the user stops waiting; the
// arguments go out only once the instance answered, so nothing was handed over then.
SingleInstance::Claim waitForHandOver(SingleInstance& instance, const QStringList& arguments,
                                      sayloft::app::QuitOnSignal& quitSignal)
{
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Sayloft"),
                      QStringLiteral("Sayloft is running but does not answer."));
    alert.setInformativeText(
        arguments.isEmpty()
            ? QStringLiteral("Sayloft goes on trying to reach it.")
            : QStringLiteral("Sayloft hands it %1 as soon as it answers.").arg(arguments.join(QStringLiteral(", "))));
    alert.setStandardButtons(QMessageBox::Cancel);
    alert.button(QMessageBox::Cancel)->setText(QStringLiteral("Stop Waiting"));
    prepareAlertBox(alert);
    new KeyboardWhileActive(alert);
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
    QObject::connect(&quitSignal, &sayloft::app::QuitOnSignal::quitRequested, &alert, &QMessageBox::reject);
    instance.keepHandingOver(arguments);
    alert.show();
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
