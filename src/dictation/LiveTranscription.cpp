/*
 * Connects a recording to its live sockets. open() asks for a key, whose answer sets the handlers,
 * connects and starts the streaming; close() ends the streaming and waits for the last results.
 * Socket updates leave as the signals interim and finals. Two checks guard a late key: session_
 * rules out an earlier open, and opening_ one that was closed meanwhile.
 */
#include "dictation/LiveTranscription.h"

#include "core/Logging.h"

#include <QPointer>
#include <memory>

LiveTranscription::LiveTranscription(Ports ports, QObject* parent)
    : QObject(parent)
    , ports_(ports)
{
}

void LiveTranscription::open(const QString& language, const QStringList& keywords, bool systemAudio)
{
    const quint64 session = ++session_;
    opened_ = false;
    opening_ = true;
    if (!ports_.cloud || !ports_.microphone)
        return;
    QPointer<LiveTranscription> self(this);
    ports_.cloud->shortlivedKey([self, session, language, keywords, systemAudio](Result<QString, QString> key) {
        if (!self || session != self->session_ || !self->opening_)
            return;
        self->opening_ = false;
        if (!key.ok()) {
            qCCritical(lcDictation).noquote()
                << QStringLiteral("Could not connect websocket for deepgram ") + key.error();
            self->close();
            return;
        }
        self->opened_ = true;
        RecorderPort* recorder = self->ports_.recorder;
        LiveSocketPort* mic = self->ports_.microphone;
        // The handler is set before connecting so that no early update goes unheard. Streaming
        // starts last because the recorder also hands over the audio recorded so far, which goes
        // straight to the socket.
        mic->setUpdateHandler([self](const QString& text, const QList<Segment>& segments, bool isFinal) {
            if (!self)
                return;
            if (isFinal)
                emit self->finals(segments);
            else
                emit self->interim(text, segments);
        });
        mic->connect(key.value(), language, keywords, false, 0, 1);
        recorder->streamMicrophone([mic](const std::vector<float>& samples) { mic->send(samples); });
        LiveSocketPort* sys = self->ports_.system;
        if (!systemAudio || !sys)
            return;
        sys->setUpdateHandler([self](const QString&, const QList<Segment>& segments, bool isFinal) {
            if (self && isFinal)
                emit self->finals(segments);
        });
        sys->connect(key.value(), language, keywords, true, 1, 1);
        recorder->streamSystemAudio([sys](const std::vector<float>& samples) { sys->send(samples); });
    });
}

void LiveTranscription::close(std::function<void()> finished)
{
    opening_ = false;
    if (ports_.recorder)
        ports_.recorder->stopStreaming();
    // finished runs once both sockets delivered their final results (or gave up waiting).
    auto pending = std::make_shared<int>(2);
    // Each socket gets its own copy of this function, so the count is shared through a pointer. A
    // missing socket counts down at once: with only a microphone, 2 becomes 1 here and 0 when that
    // socket has finished.
    auto one = [pending, finished] {
        if (--*pending == 0 && finished)
            finished();
    };
    for (LiveSocketPort* socket : {ports_.microphone, ports_.system}) {
        if (socket)
            socket->closeSession(one);
        else
            one();
    }
}
