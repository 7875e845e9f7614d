#pragma once

#include "platform/x11/FrontApp.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

class ContextPort;
class ModeManager;

namespace sayloft::app {

// The mode of a dictation started at a key press: the one the program in front picks (by
// its page's address, else by its name) when it answers within the budget, made active;
// the active mode when it answers later, when the user chose a mode meanwhile, or when no
// mode is picked by a program at all. The answer comes off the main thread: nothing here
// waits for it. Main thread.
class FrontModeChoice : public QObject {
    Q_OBJECT
public:
    FrontModeChoice(ModeManager& modes, ContextPort& context, int budgetMs, QObject* parent = nullptr);

    // Asks the program in front; decided runs once, when the mode is known (at once when
    // no mode could be picked). A choice still open is dropped.
    void begin(std::function<void()> decided);
    // Ends the open choice without a pick (decided does not run).
    void cancel();
    bool isOpen() const { return open_; }

    // The last milliseconds of the budget, in which an answer may be one cut short.
    static constexpr int cutShortMs = 5;

private:
    void answered(int choice, qint64 tookMs, const std::optional<FrontApplication>& app);
    void decide();
    bool anyModeIsPickedByAProgram() const;

    ModeManager& modes_;
    ContextPort& context_;
    const int budgetMs_;
    QTimer budget_;
    int choice_ = 0; // the latest choice; answers to earlier ones are dropped
    bool open_ = false;
    QString keyAtStart_;
    std::function<void()> decided_;
};

} // namespace sayloft::app
