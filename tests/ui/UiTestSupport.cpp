/*
 * Shows inline QML in a window for a test and drives a real WhisperState through ports the test
 * owns. A test makes an engine, passes it to showQml, looks up items by object name and calls
 * settle to let the event loop run between steps. DictationDriver moves the state by actual
 * recordings, notifications and socket callbacks, and waits after most steps because their effects
 * can arrive later. RecordingFixture fills a mode store with a known set of modes and counts the
 * controller's toggle and cancel callbacks. Failures inside the helpers are reported as test
 * failures, not thrown.
 */
#include "UiTestSupport.h"

#include "support/TestSupport.h"
#include "core/Logging.h"
#include "core/Notifications.h"
#include "ui/recording/RecordingQml.h"

#include <QQmlComponent>
#include <gtest/gtest.h>

namespace uitest {

std::unique_ptr<QQmlEngine> makeEngine()
{
    auto engine = std::make_unique<QQmlEngine>();
    RecordingQml::prepareEngine(*engine);
    return engine;
}

// Never returns null: when the QML fails to compile, to create or to give an item, the test gets a
// failure and an unshown view without a root object, so callers check rootObject() before using
// it. The engine stays the caller's and must outlive the view.
std::unique_ptr<QQuickView> showQml(QQmlEngine& engine, const QByteArray& qml, const QVariantMap& properties)
{
    auto view = std::make_unique<QQuickView>(&engine, nullptr);
    view->setResizeMode(QQuickView::SizeViewToRootObject);
    QQmlComponent component(&engine);
    // The address gives the inline text a base for relative URLs and a file name for messages, so
    // a warning from it reads "Test.qml:" plus a line, which isQmlWarning matches.
    component.setData(qml, QUrl(QStringLiteral("qrc:/inline/Test.qml")));
    if (component.isError()) {
        ADD_FAILURE() << component.errorString().toStdString();
        return view;
    }
    QObject* object = component.createWithInitialProperties(properties);
    if (!object) {
        ADD_FAILURE() << component.errorString().toStdString();
        return view;
    }
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        ADD_FAILURE() << "root is not an item";
        return view;
    }
    // The component is a local that dies on return, so the view gets null in its place and only
    // the created item.
    view->setContent(QUrl(), nullptr, item);
    view->show();
    settle();
    return view;
}

QQuickItem* findItem(QQuickItem* root, const QString& objectName)
{
    if (!root)
        return nullptr;
    // findChild looks at descendants only, so the root's own name is compared first.
    if (root->objectName() == objectName)
        return root;
    return root->findChild<QQuickItem*>(objectName);
}

void settle(int ms)
{
    testsupport::spin(std::chrono::milliseconds(ms));
}

namespace {

bool isQmlWarning(const Logging::Message& m)
{
    if (m.type != QtWarningMsg && m.type != QtCriticalMsg)
        return false;
    // This notice contains "QML" and would match the last test below, so it has to be dropped
    // before it.
    if (m.text.startsWith(QLatin1String("QWebEngine"))
        && m.text.endsWith(QLatin1String("You should not use it as a QML type.")))
        return false;
    return m.category.startsWith(QLatin1String("qt.qml")) || m.category == QLatin1String("qml")
        || m.category == QLatin1String("js") || m.text.contains(QLatin1String(".qml:"))
        || m.text.contains(QLatin1String("QML")) || m.text.contains(QLatin1String("enum"));
}

} // namespace

QmlWarnings::QmlWarnings()
{
    Logging::install();
    Logging::setSink([this](const Logging::Message& m) {
        if (isQmlWarning(m)) {
            // Messages can be logged from other threads while the test reads the list.
            std::lock_guard lock(mutex);
            lines << m.category + QStringLiteral(": ") + m.text;
        }
    });
}

QmlWarnings::~QmlWarnings()
{
    // The sink captures this object, so it is removed before the list and mutex go away.
    Logging::setSink({});
}

QStringList QmlWarnings::taken()
{
    std::lock_guard lock(mutex);
    return std::exchange(lines, {});
}

} // namespace uitest

namespace uitest {

DictationDriver::DictationDriver()
{
    recorder_.recordingsRoot = recordings_.path();
    WhisperState::Ports ports;
    ports.recorder = &recorder_;
    ports.cloud = &cloud_;
    ports.microphoneSocket = &microphone_;
    ports.systemSocket = &system_;
    ports.modes = &managers_.modes;
    ports.models = &managers_.models;
    ports.vocabulary = &vocabulary_;
    ports.context = &context_;
    ports.insertion = &insertion_;
    state_ = std::make_unique<WhisperState>(ports);
    EXPECT_TRUE(testsupport::waitFor([this] { return state_->currentState() == RecordingState::Ready; }));
}

// From an idle state, anything under way is reached through a real recording first, so the plan
// and socket exist; updateState then covers what remains. Asking for Recording from Ready ends
// with startRecording alone, as the state already matches.
void DictationDriver::setCurrentState(RecordingState state)
{
    const bool idle
        = state_->currentState() == RecordingState::Ready || state_->currentState() == RecordingState::Initializing;
    const bool underWay = state != RecordingState::Ready && state != RecordingState::Initializing;
    if (idle && underWay) {
        // A dictation starts as a recording that takes its plan from the active mode.
        const int connects = microphone_.connects;
        state_->startRecording([](std::optional<QString>) {});
        EXPECT_TRUE(testsupport::waitFor([&] { return state_->currentState() == RecordingState::Recording; }));
        // Set anew for each dictation, so ensureLive opens the socket again after a start under a
        // mode that isn't live.
        live_ = state_->plan().usesLiveSocket();
        if (live_)
            EXPECT_TRUE(testsupport::waitFor([&] { return microphone_.connects == connects + 1; }));
        // The start cleared the text set before it.
        if (!result_.isEmpty())
            setResultText(result_);
    }
    if (state_->currentState() != state)
        state_->updateState(state);
    EXPECT_TRUE(testsupport::waitFor([&] { return state_->currentState() == state; }));
}

void DictationDriver::setResultText(const QString& text)
{
    // Kept because a later start clears the state's text, and the driver then puts it back.
    result_ = text;
    state_->setResultText(text);
    EXPECT_TRUE(testsupport::waitFor([&] { return state_->resultText() == text; }));
}

void DictationDriver::setActiveTranscribeProgress(int percent)
{
    emit Notifications::hub().activeTranscribeProgressUpdate(percent);
    EXPECT_TRUE(
        testsupport::waitFor([&] { return state_->activeTranscribeProgress() == percent; }, std::chrono::seconds(10)));
}

void DictationDriver::ensureLive()
{
    if (live_)
        return;
    live_ = true;
    // Live text comes from the live model's socket: a recording under a live mode of its
    // own opens it and sets its handler; the recording then starts again under the shown
    // mode, whose plan the window reads, and the socket's text still arrives.
    const QString shown = managers_.modes.activeModeKey();
    const int connects = microphone_.connects;
    Mode live;
    live.key = QStringLiteral("live-driver");
    live.voiceModelID = Model::deepgramNova2().id;
    live.realtimeOutput = true;
    managers_.add(live);
    managers_.modes.setActiveMode(live.key, false);
    state_->startRecording([](std::optional<QString>) {});
    EXPECT_TRUE(testsupport::waitFor([&] { return microphone_.connects == connects + 1; }));
    // The shown mode becomes active again before the temporary one is deleted, so the active mode
    // is never the one removed.
    managers_.modes.setActiveMode(shown, false);
    managers_.modes.deleteMode(live.key);
    state_->startRecording([](std::optional<QString>) {});
    EXPECT_TRUE(testsupport::waitFor([&] { return state_->plan().mode.key == shown; }));
    // The start cleared the text set before it.
    if (!result_.isEmpty())
        setResultText(result_);
}

void DictationDriver::setRealtimeText(const QStringList& chunks)
{
    ensureLive();
    for (const QString& chunk : chunks)
        microphone_.final(chunk);
    // Compares the whole list, so text left by an earlier call would fail here.
    EXPECT_EQ(state_->realtimeText(), chunks);
}

void DictationDriver::setPreresultText(const QString& text)
{
    ensureLive();
    // The handler exists only once a recording has opened the socket, hence ensureLive first.
    microphone_.handler(text, {Segment{text, 0, 1, {}, 0}}, false);
    EXPECT_EQ(state_->preresultText(), text);
}

Mode mode(const QString& key, const QString& name, bool realtimeOutput, const QString& voiceModelID,
          bool contextFromClipboard, bool contextFromSelection)
{
    Mode m;
    m.key = key;
    m.name = name;
    m.version = 2;
    m.realtimeOutput = realtimeOutput;
    m.voiceModelID = voiceModelID;
    m.contextFromClipboard = contextFromClipboard;
    m.contextFromSelection = contextFromSelection;
    return m;
}

RecordingFixture::RecordingFixture(int modeCount)
{
    const QList<Mode> all{
        mode(QStringLiteral("a-notes"), QStringLiteral("Notes"), false, QStringLiteral("small"), true, false),
        mode(QStringLiteral("b-mail"), QStringLiteral("Email")),
        mode(QStringLiteral("c-chat"), QStringLiteral("Chat"), true, QStringLiteral("qz-deepgram-nova-2"), false, true),
        mode(QStringLiteral("d-code"), QStringLiteral("Code")),
    };
    // A count of 2 keeps Notes and Email, and more than four gives all four. With 0 nothing is
    // saved, so the store falls back to its default mode and no active key is set.
    setModes(all.mid(0, modeCount));
    if (modeCount > 0)
        setActiveModeKey(all.first().key);
    keyboard.updateShortcutDescriptions();
    controller.onToggle = [this] { ++toggles; };
    controller.onCancel = [this] { ++cancels; };
}

void RecordingFixture::setModes(const QList<Mode>& list)
{
    // Saved before the others go: removing the last mode would bring back the default one.
    QStringList keys;
    for (const Mode& m : list) {
        EXPECT_TRUE(modes.saveMode(m).ok()) << m.key.toStdString();
        keys << m.key;
    }
    for (const Mode& m : modes.modes())
        if (!keys.contains(m.key))
            modes.deleteMode(m.key);
    modes.modeList()->refresh();
}

void RecordingFixture::keepModes(int n)
{
    // Follows the store's own order: keepModes(1) saves the first mode again and deletes the rest.
    // The active key is not changed here.
    setModes(modes.modes().mid(0, n));
}

void RecordingFixture::setActiveModeKey(const QString& key)
{
    modes.setActiveMode(key, false);
}

} // namespace uitest
