#pragma once

#include "dictation/DiarizationPorts.h"
#include "dictation/RecognitionPorts.h"
#include "models/Model.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ModelManager;

// The one voice model kept ready for use: a local Whisper model loaded into the
// recogniser, or a cloud model (ready as soon as it is chosen; a local one is released
// then), with the silence detector that the load makes when silence removal is on. A
// loaded model goes after voiceModelActiveDelay seconds without use. Shared by the
// dictations that wait for their model and the recogniser. Main thread.
class VoiceModelKeeper : public QObject {
    Q_OBJECT
public:
    struct Parts {
        LocalRecognizerPort* recognizer = nullptr;
        ModelManager* models = nullptr;
        // Makes the silence detector; none when the voice-activity model cannot load.
        std::function<std::shared_ptr<SilenceDetectorPort>()> makeSilenceDetector;
    };
    explicit VoiceModelKeeper(Parts parts, QObject* parent = nullptr);

    LocalRecognizerPort* recognizer() const { return parts_.recognizer; }
    // Identifier of the model ready for use; none after an unload.
    const std::optional<QString>& loadedModel() const { return loadedModel_; }
    bool isLoaded(const Model& model) const { return loadedModel_ && *loadedModel_ == model.id; }
    // Makes the model ready; done gets an error text when its file is not downloaded or
    // whisper.cpp could not load it (logged and reported); what was loaded before stays.
    // One load at a time: a request during a load waits for it, and is then done at once
    // when that load made its model ready.
    void load(const Model& model, std::function<void(std::optional<QString> error)> done);
    bool isLoading() const { return loading_; }
    // Makes the model ready for a recognition: loaded unless it is; a failed load goes
    // on with a model loaded earlier when there is one ("Could not load active model").
    void ready(const Model& model, std::function<void(std::optional<QString> error)> done);
    // The model goes after its idle time from now; a later call starts the wait again.
    void scheduleUnload();
    void cancelUnload() { unloadTimer_.stop(); }
    // The silence detector, made when its model is on disk and none exists yet.
    std::shared_ptr<SilenceDetectorPort> silenceDetector();

signals:
    // A load begins (the dictation shows that it is starting up); it ends in loadFinished.
    void loadStarted();
    void loadFinished(bool ok);
    // The local model and the silence detector were released after their idle time.
    void unloaded();

private:
    void loaded();

    Parts parts_;
    bool loading_ = false;
    std::vector<std::function<void()>> afterLoad_;
    std::optional<QString> loadedModel_;
    std::shared_ptr<SilenceDetectorPort> silenceDetector_;
    QTimer unloadTimer_;
};
