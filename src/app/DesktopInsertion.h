/*
 * Declares the desktop's implementation of two interfaces, the insertion port and the clipboard
 * text source, which share one lookup of recent text. The clipboard and accessibility managers are
 * held by reference, so both must outlive this object.
 */
#pragma once

#include "dictation/DictationPorts.h"
#include "modes/ModeContextSource.h"
#include <memory>

class AxManager;
class ClipboardManager;
struct ClipboardSnapshot;

namespace sayloft::app {

// Clipboard, typing and paste keystroke of the desktop.
class DesktopInsertion final : public InsertionPort, public ClipboardTextSource {
public:
    DesktopInsertion(ClipboardManager& clipboard, AxManager& ax)
        : clipboard_(clipboard)
        , ax_(ax)
    {
    }
    QString readClipboardText() override;
    bool copyToClipboard(const QString& text) override;
    void saveClipboard() override;
    void restoreClipboard() override;
    void typeText(const QString& text) override;
    void simulatePaste() override;
    QString recentText(double seconds) override;
    QString recentClipboardText(double withinSeconds) override { return recentText(withinSeconds); }
    void checkLanding(QObject* context, std::function<void(Target)> done) override;
    bool sentToTerminal() override { return sentToTerminal_; }

private:
    ClipboardManager& clipboard_;
    AxManager& ax_;
    // Null until the first saveClipboard. A shared_ptr can be destroyed where ClipboardSnapshot is
    // only declared, which a unique_ptr could not.
    std::shared_ptr<ClipboardSnapshot> saved_;
    bool sentToTerminal_ = false;
};

} // namespace sayloft::app
