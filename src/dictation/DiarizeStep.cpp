/*
 * Runs diarization in the background, then merges its turns with the finished transcript.
 */
#include "dictation/DiarizeStep.h"

#include "core/Background.h"
#include "dictation/SpeakerTurns.h"

// The tasks own copies of the diarizer, samples and transcript, since run returns before the work
// is done. An empty turn list still reaches the formatter.
void DiarizeStep::run(QObject* receiver, std::shared_ptr<DiarizationPort> diarizer, RecordingSamples samples,
                      Transcript transcript, std::function<void(Transcript, QList<RecordingSpeaker>)> done)
{
    runInBackground<QList<SpeakerTurn>>(
        receiver, [diarizer, samples] { return diarizer->diarize(samples.span()); },
        [transcript = std::move(transcript), done = std::move(done)](QList<SpeakerTurn> turns) {
            const SpeakerTranscript grouped = formatSegmentsWithSpeakers(transcript.text, transcript.segments, turns);
            done(Transcript{grouped.text, grouped.segments}, grouped.speakers);
        });
}
