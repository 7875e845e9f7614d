/*
 * Switches on the desktop's accessibility flags, then checks the application in front and those
 * activated later, apart from the ones enable() skips. A round goes from checkAgain(), which runs
 * check() in the background, to seen(), which ends the checks, schedules the next round by timer
 * or records the application and emits both signals. The counters travel as arguments, so each
 * chain of checks has its own, while the set of applications without a tree is shared.
 */
#include "context/AXEnablerService.h"

#include "context/AxManager.h"
#include "core/Background.h"
#include "core/Logging.h"
#include "platform/accessibility/Accessible.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

AXEnablerService::AXEnablerService(QObject* parent)
    : QObject(parent)
{
}

AXEnablerService::~AXEnablerService()
{
    restoreScreenReaderFlag();
}

void AXEnablerService::start()
{
    AccessibilityService& service = AccessibilityService::current();
    if (!service.setEnabled(true))
        qCWarning(lcContext).noquote() << "Could not switch on the accessibility bus";
    // Read before the flag is set below and only while no value is held; otherwise a second
    // start() would take our own setting for the user's.
    if (!screenReaderFound_) {
        screenReaderFound_ = service.isScreenReaderEnabled();
        connect(qApp, &QCoreApplication::aboutToQuit, this, &AXEnablerService::restoreScreenReaderFlag);
    }
    if (!service.setScreenReaderEnabled(true))
        qCWarning(lcContext).noquote() << "Could not set the screen-reader flag of the accessibility bus";
    service.enableToolkitAccessibility();
    // The signal connected below reports later activations only, so the application already in
    // front is checked here.
    if (auto app = FrontAppProvider::current().frontmostApplication())
        enable(*app);
    connect(&FrontAppProvider::current(), &FrontAppProvider::applicationActivated, this,
            [this](const FrontApplication& app) { enable(app); });
}

void AXEnablerService::restoreScreenReaderFlag()
{
    // Taking the value out makes this run once: after aboutToQuit, the destructor's call finds
    // nothing to give back.
    const std::optional<bool> found = std::exchange(screenReaderFound_, std::nullopt);
    if (!found || *found)
        return; // it was on before: left on
    if (!AccessibilityService::current().setScreenReaderEnabled(false))
        qCWarning(lcContext).noquote() << "Could not give the screen-reader flag of the accessibility bus back";
}

QString AXEnablerService::noAccessibilityTreeText(const QString& applicationName)
{
    return QStringLiteral("%1 shows no accessibility tree: its text cannot be read, and a paste into it is confirmed "
                          "only once its field can be read.")
        .arg(applicationName);
}

void AXEnablerService::enable(const FrontApplication& app)
{
    // Applications that expose their tree anyway, and this program (whose requests would
    // be answered on the thread that asks).
    if (isFirefoxFamily(app) || app.identifier.toLower().contains(QLatin1String("spotify"))
        || app.pid == QCoreApplication::applicationPid())
        return;
    checkAgain(app, 0, 0);
}

void AXEnablerService::checkAgain(const FrontApplication& app, int checks, int checksSinceWindow)
{
    // The background work holds a copy of app and calls a static method, so it uses no member of
    // the service.
    runInBackground<Seen>(
        this, [app] { return check(app); },
        [this, app, checks, checksSinceWindow](Seen what) { seen(app, what, checks + 1, checksSinceWindow); });
}

void AXEnablerService::seen(const FrontApplication& app, Seen what, int checks, int checksSinceWindow)
{
    const QString id = app.identifier.isEmpty() ? QStringLiteral("<nil>") : app.identifier;
    if (what == Seen::content) {
        // Content withdraws an earlier verdict, so the application can be reported again if a
        // later chain fails.
        withoutTree_.remove(app.identifier);
        qCDebug(lcContext).noquote() << QStringLiteral("AXEnablerService: enabled AX on %1").arg(id);
        return;
    }
    qCDebug(lcContext).noquote() << QStringLiteral("AXEnablerService: failed to enable AX on %1").arg(id);
    // An empty window counts from when it appeared: the program may still be filling it.
    if (what == Seen::emptyWindow)
        ++checksSinceWindow;
    // With no window seen, the 10th check is the last. A window first seen empty at check 4 and
    // staying so counts 1 there and reaches 10 at check 13. The total of 20 ends the chain when a
    // window comes and goes, since then neither of the other conditions may hold.
    const bool givenUp = (what == Seen::emptyWindow && checksSinceWindow >= checksWithEmptyWindow)
        || (checksSinceWindow == 0 && checks >= checksWithoutWindow)
        || checks >= checksWithoutWindow + checksWithEmptyWindow;
    if (!givenUp) {
        QPointer<AXEnablerService> self(this);
        QTimer::singleShot(checkIntervalMs, this, [self, app, checks, checksSinceWindow] {
            if (self)
                self->checkAgain(app, checks, checksSinceWindow);
        });
        return;
    }
    if (withoutTree_.contains(app.identifier))
        return;
    withoutTree_.insert(app.identifier);
    qCInfo(lcContext).noquote() << "The application" << app.identifier << "exposes no accessibility tree";
    emit noAccessibilityTree(app.name, app.identifier);
    emit noAccessibilityTreeNotice(app.name, noAccessibilityTreeText(app.name));
}

AXEnablerService::Seen AXEnablerService::check(const FrontApplication& app)
{
    // An application exposes its tree once it shows a window with content on the bus.
    return AccessibilityService::current().exposureOf(app.pid, QDeadlineTimer(checkBudgetMs));
}
