#pragma once

#include "core/Transcript.h"
#include "dictation/RecognitionPorts.h"
#include "dictation/RecorderPort.h"

#include <QObject>
#include <QStringList>
#include <functional>

// The live transcription of a recording: the microphone's audio (and the system audio's,
// when it is recorded) streamed to the live sockets, and their text as it comes. The
// microphone socket has no speaker separation (its words are speaker 0); the system
// socket separates speakers from 1 on and only its final results count. Main thread.
class LiveTranscription : public QObject {
    Q_OBJECT
public:
    struct Ports {
        RecorderPort* recorder = nullptr;
        CloudRecognitionPort* cloud = nullptr;
        LiveSocketPort* microphone = nullptr;
        LiveSocketPort* system = nullptr; // none: the system audio is not streamed
    };
    explicit LiveTranscription(Ports ports, QObject* parent = nullptr);

    // Asks for a short-lived key, then connects the sockets and streams the recording's
    // audio so far and from then on (no buffer lost or sent twice). Without a key the
    // recording goes on without live text ("Could not connect websocket for deepgram …").
    void open(const QString& language, const QStringList& keywords, bool systemAudio);
    // Whether the sockets of the latest open were connected.
    bool opened() const { return opened_; }
    // Stops streaming and closes both sockets; finished runs once their final results
    // arrived (or the sockets gave up waiting). A key that comes later opens nothing.
    void close(std::function<void()> finished = {});

signals:
    void interim(const QString& text, const QList<Segment>& segments);
    void finals(const QList<Segment>& segments);

private:
    Ports ports_;
    quint64 session_ = 0; // the latest open; a key of an earlier one is dropped
    bool opening_ = false;
    bool opened_ = false;
};
