#include "dictation/InsertStep.h"

#include "core/Logging.h"

#include <QTimer>
#include <algorithm>

bool InsertStep::run(InsertionPort& insertion, const PasteSettings& paste, const QString& text, QObject* context,
                     std::function<void()> leftOnClipboard)
{
    if (paste.restoreClipboard)
        insertion.saveClipboard();
    if (!insertion.copyToClipboard(text)) {
        // The clipboard still holds the user's own content: a paste (typing falls back to
        // one) would insert that, and there is nothing to put back.
        qCWarning(lcDictation) << "The clipboard refused the result: nothing is inserted";
        return false;
    }
    if (paste.simulateKeypresses)
        insertion.typeText(text);
    else if (paste.autoPaste)
        insertion.simulatePaste();
    if (!paste.restoreClipboard)
        return true;
    const int delayMs = int(std::max(0.0, paste.restoreClipboardDelaySeconds) * 1000);
    InsertionPort* port = &insertion;
    insertion.checkTarget(context, [port, context, delayMs, leftOnClipboard](bool confirmed) {
        if (!confirmed) {
            qCInfo(lcDictation) << "No editable target could be confirmed: the result stays on the clipboard";
            leftOnClipboard();
            return;
        }
        QTimer::singleShot(delayMs, context, [port] { port->restoreClipboard(); });
    });
    return true;
}
