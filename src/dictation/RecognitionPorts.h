#pragma once

// The recognisers of a dictation: whisper.cpp, the cloud requests and the live socket.

#include "core/Result.h"
#include "core/Transcript.h"
#include "dictation/RecordingSamples.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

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
