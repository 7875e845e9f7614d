#pragma once

#include "dictation/DictationPlan.h"
#include "dictation/DictationPorts.h"

#include <QObject>
#include <functional>

// The insertion step: the text onto the clipboard, then typed or pasted as the plan's
// paste settings say. With the old clipboard to restore, it comes back only once the text
// can be taken to have arrived; otherwise the result stays on the clipboard, so that it
// is never lost. A result the clipboard refuses is neither typed nor pasted, and the
// clipboard is left as it was.
class InsertStep {
public:
    // leftOnClipboard runs on context's thread when no target could be confirmed. False
    // when the clipboard refused the text.
    static bool run(InsertionPort& insertion, const PasteSettings& paste, const QString& text, QObject* context,
                    std::function<void()> leftOnClipboard);
};
