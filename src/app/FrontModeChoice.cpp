/*
 * Settles the mode a dictation starts in by racing a question about the front program against a
 * single-shot timer. begin() takes a new number, notes the active mode and asks; the answer or the
 * timer, whichever comes first, ends in decide(), which closes the choice and runs the callback.
 * The number and the open flag together turn away answers to a choice that was replaced, cancelled
 * or already decided.
 */
#include "app/FrontModeChoice.h"

#include "core/Logging.h"
#include "dictation/ContextPort.h"
#include "modes/ModeManager.h"

#include <QElapsedTimer>
#include <QPointer>
#include <memory>

namespace sayloft::app {

FrontModeChoice::FrontModeChoice(ModeManager& modes, ContextPort& context, int budgetMs, QObject* parent)
    : QObject(parent)
    , modes_(modes)
    , context_(context)
    , budgetMs_(budgetMs)
{
    budget_.setSingleShot(true);
    connect(&budget_, &QTimer::timeout, this, [this] {
        if (!open_)
            return;
        qCInfo(lcApp).noquote() << "The front application was not read within its budget; the active mode stays";
        decide();
    });
}

bool FrontModeChoice::anyModeIsPickedByAProgram() const
{
    // When no mode lists an application or a site, an answer could not change the mode, so begin()
    // skips the question.
    for (const Mode& mode : modes_.modes())
        if (!mode.activationApps.isEmpty() || !mode.activationSites.isEmpty())
            return true;
    return false;
}

void FrontModeChoice::begin(std::function<void()> decided)
{
    const int choice = ++choice_;
    open_ = true;
    decided_ = std::move(decided);
    keyAtStart_ = modes_.activeModeKey();
    // The callback then runs inside begin(), so the caller must be ready for it before begin()
    // returns.
    if (!anyModeIsPickedByAProgram()) {
        decide();
        return;
    }
    budget_.start(budgetMs_);
    // Read when the answer arrives, so time the answer spent waiting for this thread counts
    // against the budget too.
    auto asked = std::make_shared<QElapsedTimer>();
    asked->start();
    QPointer<FrontModeChoice> self(this);
    context_.readFrontmostApplication(this, [self, choice, asked](std::optional<FrontApplication> app) {
        if (self)
            self->answered(choice, asked->elapsed(), app);
    });
}

void FrontModeChoice::cancel()
{
    // A new number makes an answer still on its way stale, even if begin() opens another choice
    // before it arrives.
    ++choice_;
    open_ = false;
    budget_.stop();
    decided_ = {};
}

void FrontModeChoice::answered(int choice, qint64 tookMs, const std::optional<FrontApplication>& app)
{
    qCDebug(lcApp).noquote() << QStringLiteral("Active application check took: %1ms").arg(tookMs);
    if (choice != choice_ || !open_)
        return;
    // The reader of the front application gives up at the same budget and then answers
    // with what it has (a browser without its page's address): an answer at the very end
    // of the budget may be one it cut short, and counts as late.
    if (tookMs > budgetMs_ - cutShortMs) {
        // With a budget of 300 ms, an answer after 295 ms is still used and one after 296 ms ends
        // here.
        qCInfo(lcApp).noquote() << "The front application was read too late to pick the mode; the active mode stays";
        decide();
        return;
    }
    // A mode the user chose since the key press stays.
    if (app && modes_.activeModeKey() == keyAtStart_) {
        qCDebug(lcApp).noquote() << QStringLiteral("Frontmost app: ") + app->name;
        std::optional<Mode> found;
        QString reason;
        // The page's address goes first, as it says more than the browser's name; the name is
        // tried when there is no address or no mode matches it.
        if (app->url) {
            found = modes_.modeForURL(*app->url);
            reason = QStringLiteral("url ") + *app->url;
        }
        if (!found) {
            found = modes_.modeForApp(app->name);
            reason = QStringLiteral("app ") + app->name;
        }
        // A mode that is already active is not set again.
        if (found && found->key != modes_.activeMode().key) {
            qCDebug(lcApp).noquote() << QStringLiteral("Found mode %1 for %2").arg(found->name, reason);
            modes_.setActiveMode(found->key, true);
        }
    }
    decide();
}

void FrontModeChoice::decide()
{
    // The choice is closed and the callback taken out before it runs, so the callback may call
    // begin() again without its new state being wiped, and it cannot run twice.
    open_ = false;
    budget_.stop();
    if (std::function<void()> decided = std::exchange(decided_, {}))
        decided();
}

} // namespace sayloft::app
