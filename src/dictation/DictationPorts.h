#pragma once

// The desktop and engine boundaries of a dictation, as small interfaces: the application
// binds them to the audio, engine and context subsystems (ServiceAdapters.*), tests to
// fakes. The mode and model managers are used as they are.

#include "core/Result.h"
#include "dictation/RecordingSamples.h"
#include "history/RecordingMetadata.h"
#include "models/Model.h"
#include "platform/x11/FrontApp.h"
#include "modes/Mode.h"

#include <QByteArray>
#include <QObject>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct Replacement;
struct SpeakerTurn;

class RecorderPort {
public:
    virtual ~RecorderPort() = default;
    // Starts capture under the active mode; done gets an error text on failure.
    virtual void startRecording(std::function<void(std::optional<QString> error)> done) = 0;
    // Waits briefly, then stops capture; done runs on the main thread.
    virtual void stopRecording(std::function<void()> done) = 0;
    virtual void cancelRecording(std::function<void()> done) = 0;
    // The samples so far, sharing the recorder's buffer (no copy).
    virtual RecordingSamples microphoneFloatData() const = 0;
    virtual RecordingSamples systemFloatData() const = 0;
    // output.wav of the current recording; none when the recording has no folder.
    virtual std::optional<QString> outputWavPath() const = 0;
    // Writes the output.wav at path whole from the samples; the cause when it failed.
    virtual std::optional<QString> writeWavFile(const QString& path, std::span<const float> samples) = 0;
    // Removes the folder of the recording whose output.wav is at path, with what is in
    // it; a write of it under way ends first, and a later one fails.
    virtual void discardRecording(const QString& wavPath) = 0;
    // Reads any audio file as 16 kHz mono into a new recording folder; done runs on the
    // main thread; the file is read and converted off it.
    virtual void loadAudioFile(const QString& path, std::function<void(Result<RecordingSamples, QString>)> done) = 0;
    // The microphone buffers captured so far, and every later one to listener, with no
    // buffer lost or doubled between the two.
    virtual void streamMicrophone(std::function<void(const std::vector<float>& samples)> listener) = 0;
    virtual void streamSystemAudio(std::function<void(const std::vector<float>& samples)> listener) = 0;
    virtual void stopStreaming() = 0;
    // handler runs on the main thread when the microphone capture ends during a recording.
    virtual void setCaptureFailedHandler(std::function<void(const QString& message)> handler) = 0;
    virtual qint64 longRecordingMs() const { return 30000; }
};

// whisper.cpp on the machine.
class LocalRecognizerPort {
public:
    virtual ~LocalRecognizerPort() = default;
    virtual void load(const QString& modelPath, std::function<void(bool ok)> done) = 0;
    virtual void release() = 0;
    virtual bool hasContext() const = 0;
    // samples stays valid until done ran.
    virtual void transcribe(const RecordingSamples& samples, const QString& prompt, const QString& language,
                            bool translate, bool wordLevel, std::function<void(Transcript)> done)
        = 0;
};

// Cloud recognition: short-lived key, batch request, OpenAI-compatible upload, live socket.
class CloudRecognitionPort {
public:
    virtual ~CloudRecognitionPort() = default;
    virtual void shortlivedKey(std::function<void(Result<QString, QString>)> done) = 0;
    virtual void deepgramBatch(const RecordingSamples& samples, const QString& language, bool diarize,
                               const QString& model, const QStringList& keywords, const QString& key,
                               std::function<void(Result<Transcript, QString>)> done)
        = 0;
    virtual void openAIUpload(const RecordingSamples& samples, const QString& modelID, const QString& language,
                              bool diarize, const QString& apiKey, const QStringList& keywords,
                              std::function<void(Result<Transcript, QString>)> done)
        = 0;
};

// One live transcription socket.
class LiveSocketPort {
public:
    using UpdateHandler = std::function<void(const QString& text, const QList<Segment>& segments, bool isFinal)>;
    virtual ~LiveSocketPort() = default;
    virtual void connect(const QString& key, const QString& language, const QStringList& keywords, bool diarize,
                         int speakerOffset, int channels)
        = 0;
    virtual void send(const std::vector<float>& samples) = 0;
    virtual void setUpdateHandler(UpdateHandler handler) = 0;
    // Asks for the final results; finished runs on the main thread once they arrived or
    // the bounded wait passed. Updates may still arrive until then.
    virtual void closeSession(std::function<void()> finished = {}) = 0;
};

struct FocusedElement {
    std::optional<QString> value;
    bool isTextInput = false;
};

class ContextPort {
public:
    virtual ~ContextPort() = default;
    virtual std::optional<FrontApplication> frontmostApplication() = 0;
    // The same, answered later on the main thread unless context is gone; ports that read
    // another program read it off the main thread.
    virtual void readFrontmostApplication(QObject* context, std::function<void(std::optional<FrontApplication>)> done)
    {
        auto application = frontmostApplication();
        QMetaObject::invokeMethod(
            context, [done, application] { done(application); }, Qt::QueuedConnection);
    }
    virtual std::optional<QString> selectedText() = 0;
    // The same, answered later on the main thread unless context is gone; ports that read
    // another program read it off the main thread.
    virtual void readSelectedText(QObject* context, std::function<void(std::optional<QString>)> done)
    {
        auto selected = selectedText();
        QMetaObject::invokeMethod(
            context, [done, selected] { done(selected); }, Qt::QueuedConnection);
    }
    virtual std::optional<FocusedElement> focusedElement() = 0;
    // The same, answered later on the main thread unless context is gone (none when nothing
    // has the focus); ports that read another program read it off the main thread.
    virtual void readFocusedElement(QObject* context, std::function<void(std::optional<FocusedElement>)> done)
    {
        auto element = focusedElement();
        QMetaObject::invokeMethod(
            context, [done, element] { done(element); }, Qt::QueuedConnection);
    }
    virtual void namesFromFrontWindow(std::function<void(QStringList)> done) = 0;
    virtual bool isAccessibilityTrusted() = 0;
};

class InsertionPort {
public:
    virtual ~InsertionPort() = default;
    virtual QString readClipboardText() = 0;
    // False when the clipboard refused the text and still holds what it held.
    virtual bool copyToClipboard(const QString& text) = 0;
    // Saves every format of the pasteboard, and puts them back.
    virtual void saveClipboard() = 0;
    virtual void restoreClipboard() = 0;
    virtual void typeText(const QString& text) = 0;
    virtual void simulatePaste() = 0;
    // The pasteboard text when it changed within the last seconds, else "".
    virtual QString recentText(double seconds) = 0;
    // Whether the text just inserted can be taken to have arrived (a focused editable
    // element, or a terminal); done runs on context's thread.
    virtual void checkTarget(QObject* context, std::function<void(bool confirmed)> done) = 0;
    // Where the text just inserted went, as far as the desktop tells: a focused editable
    // element, a program whose tree tells nothing (none shown, or none at all), or nowhere
    // it could land. done runs on context's thread.
    enum class Target { editableElement, unknown, nowhere };
    virtual void checkLanding(QObject* context, std::function<void(Target)> done)
    {
        checkTarget(context, [done](bool confirmed) { done(confirmed ? Target::editableElement : Target::nowhere); });
    }
    // Whether the last paste keystroke or typing went to a terminal emulator's window.
    virtual bool sentToTerminal() { return false; }
};

class ShortcutsPort {
public:
    enum class Name { toggleRecording, cancelRecording, changeMode, navigateUp, navigateDown, actionSubmit };
    virtual ~ShortcutsPort() = default;
    virtual void applyDefaultShortcuts() = 0;
    virtual void setHandlers(Name name, std::function<void()> keyDown, std::function<void()> keyUp) = 0;
    virtual void setEnabled(Name name, bool enabled) = 0;
    virtual QString describe(Name name) = 0;
};

// A speaker stream over a running recording.
class LiveDiarizationPort {
public:
    virtual ~LiveDiarizationPort() = default;
    // Blocking; called off the main thread, one call at a time. The stream's time line so far.
    virtual QList<SpeakerTurn> process(std::span<const float> newSamples) = 0;
};

class DiarizationPort {
public:
    virtual ~DiarizationPort() = default;
    // Blocking; called off the main thread.
    virtual QList<SpeakerTurn> diarize(std::span<const float> samples) = 0;
    // A new speaker stream; none when the engine cannot make one.
    virtual std::shared_ptr<LiveDiarizationPort> makeLiveStream() { return nullptr; }
};

class SilenceDetectorPort {
public:
    virtual ~SilenceDetectorPort() = default;
    // Blocking; the speech intervals (each padded) as sample ranges [begin, end), in order
    // and apart. Empty when no speech was found; none when the detector failed to run.
    virtual std::optional<std::vector<std::pair<size_t, size_t>>> speechRanges(std::span<const float> samples,
                                                                               int paddingMs)
        = 0;
};

// The language-model step: cloud chat or the local model.
class LanguageModelPort {
public:
    virtual ~LanguageModelPort() = default;
    virtual void loadLocal(const Model& model, std::function<void(std::optional<QString> error)> done) = 0;
    // chunk gets the text so far; done gets the full answer or an error. loftMode: the
    // prompt already holds the user's message.
    virtual void completeCloud(const Model& model, bool loftMode, const QString& prompt,
                               const QList<PromptExample>& examples, const QString& text,
                               std::function<void(const QString&)> chunk,
                               std::function<void(Result<QString, QString>)> done)
        = 0;
    virtual void completeLocal(const QString& prompt, std::function<void(const QString&)> token,
                               std::function<void(Result<QString, QString>)> done)
        = 0;
};
