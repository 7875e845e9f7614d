#pragma once

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStringList>
#include <mutex>
#include <QString>
#include <memory>

namespace uitest {

// A QML engine prepared for the kit and the recording window.
std::unique_ptr<QQmlEngine> makeEngine();

// Loads inline QML (importing Sayloft.Kit / Sayloft.Recording) into a shown view sized
// to its root; fails the test on QML errors.
std::unique_ptr<QQuickView> showQml(QQmlEngine& engine, const QByteArray& qml, const QVariantMap& properties = {});

// The first item below root with the objectName.
QQuickItem* findItem(QQuickItem* root, const QString& objectName);

// The texts of the visible items below root that are cut short (elided).
inline QStringList cutTexts(QQuickItem* root)
{
    QStringList cut;
    if (!root || !root->isVisible())
        return cut;
    if (root->property("truncated").toBool())
        cut << root->property("text").toString();
    for (QQuickItem* child : root->childItems())
        cut << cutTexts(child);
    return cut;
}

// Lets animations, bindings and deferred calls run.
void settle(int ms = 50);

// Collects the QML engine's warnings while it lives: its own categories, messages that
// point into a QML file, and the type registry's (default category). Qt WebEngine 6.4
// registers three value types in a way its registry warns about; that is Qt's, not ours.
struct QmlWarnings {
    std::mutex mutex;
    QStringList lines;
    QmlWarnings();
    ~QmlWarnings();
    QStringList taken();
};

} // namespace uitest

#include "app/AppFakes.h"
#include "context/KeyboardManager.h"
#include "dictation/WhisperState.h"
#include "modes/ModeManager.h"
#include "platform/x11/GlobalShortcuts.h"
#include "support/TestSupport.h"
#include "ui/recording/RecordingViewController.h"

namespace uitest {

// A mode as the recording window reads it.
Mode mode(const QString& key, const QString& name, bool realtimeOutput = false,
          const QString& voiceModelID = QStringLiteral("small"), bool contextFromClipboard = false,
          bool contextFromSelection = false);

// The real dictation controller over fakes, put into the states the window shows. Each
// call returns once the controller publishes the value.
class DictationDriver {
public:
    DictationDriver();
    WhisperState& state() { return *state_; }
    // The mode manager the dictation takes its plan from.
    ModeManager& modes() { return managers_.modes; }
    void setCurrentState(RecordingState state);
    void setResultText(const QString& text);
    void setActiveTranscribeProgress(int percent);
    // A live recording whose service sent these final results, one chunk each.
    void setRealtimeText(const QStringList& chunks);
    // A live recording whose service sent this interim text.
    void setPreresultText(const QString& text);

private:
    void ensureLive();

    testsupport::TempFolder recordings_;
    FakeRecorder recorder_;
    FakeCloud cloud_;
    FakeLiveSocket microphone_, system_;
    TestManagers managers_;
    FakeContext context_;
    SettingsManager vocabulary_; // empty: nothing is loaded
    FakeInsertion insertion_;
    std::unique_ptr<WhisperState> state_;
    bool live_ = false;
    QString result_;
};

// Levels set by the test, as the recorder publishes them.
struct TestLevels : LevelMeter {
    void setLevels(const QList<int>& levels) { setReducedSamples(levels); }
};

// The recording window's inputs: a real mode manager over a private application folder
// (the one the dictation reads), fakes for the rest, and its controller over them.
struct RecordingFixture {
    testsupport::TempFolder appFolder{true};
    DictationDriver dictation;
    ModeManager& modes = dictation.modes();
    RecordingWindowState appState;
    FakeGlobalShortcuts shortcutBackend;
    ShortcutRegistrar registrar{&shortcutBackend};
    KeyboardManager keyboard{&registrar};
    TestLevels recorder;
    FrontApplicationViewModel frontApp;
    RecordingViewController controller{&dictation.state(), &modes, &appState, &keyboard, &recorder, &frontApp};
    int toggles = 0;
    int cancels = 0;

    // Modes "a-notes", "b-mail", "c-chat" (sorted by key), the first one active.
    explicit RecordingFixture(int modeCount = 3);
    // Replaces the stored modes; the list shows them at once.
    void setModes(const QList<Mode>& modes);
    // Keeps the first n modes.
    void keepModes(int n);
    void setActiveModeKey(const QString& key);
};

} // namespace uitest
