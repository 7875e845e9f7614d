/*
 * Carries out the clipboard, typing and paste calls of the insertion port by forwarding them to
 * the global platform functions of the same names. Along the way it keeps two pieces of state: the
 * last clipboard snapshot, and whether the latest typing or paste went to a terminal.
 */
#include "app/DesktopInsertion.h"

#include "context/AxManager.h"
#include "context/ClipboardManager.h"
#include "context/KeyboardManager.h"
#include "core/Logging.h"
#include "platform/clipboard/Clipboard.h"

namespace sayloft::app {

QString DesktopInsertion::readClipboardText()
{
    return ::readClipboardText();
}
bool DesktopInsertion::copyToClipboard(const QString& text)
{
    return ::copyToClipboard(text);
}
void DesktopInsertion::saveClipboard()
{
    saved_ = std::make_shared<ClipboardSnapshot>(::saveClipboard());
}

void DesktopInsertion::restoreClipboard()
{
    // Without an earlier saveClipboard this does nothing. The snapshot is kept, so a second
    // restore puts back the same content.
    if (saved_)
        ::restoreClipboard(*saved_);
}

void DesktopInsertion::typeText(const QString& text)
{
    const auto front = FrontAppProvider::current().frontmostApplication();
    sentToTerminal_ = front && isTerminalEmulator(*front);
    ::typeText(text);
}
void DesktopInsertion::simulatePaste()
{
    const std::optional<PasteKeys> keys = ::simulatePaste();
    // No keys sent counts as no terminal; any combination other than Ctrl+V counts as one.
    sentToTerminal_ = keys && *keys != PasteKeys::controlV;
}
QString DesktopInsertion::recentText(double seconds)
{
    // The fraction is cut off: 2.9 seconds asks for 2.
    return clipboard_.recentText(int(seconds));
}

void DesktopInsertion::checkLanding(QObject* context, std::function<void(Target)> done)
{
    ax_.checkInsertionTarget(context, [done = std::move(done)](const InsertionTarget& target) {
        qCDebug(lcApp) << "Insertion target" << int(target.kind) << "of" << target.application;
        if (target.confirmed())
            done(Target::editableElement);
        else if (target.pasteCanLand())
            done(Target::unknown); // a program that shows no tree
        else
            done(Target::nowhere);
    });
}

} // namespace sayloft::app
