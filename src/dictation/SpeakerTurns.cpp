/*
 * Joins recognised words with the speaker turns found in the same audio, and renders the result as
 * text. Words are first gathered per turn, then the turns are numbered, and each turn with words
 * becomes one segment. The live text and the padded cut of samples are separate helpers that share
 * no state with this.
 */
#include "dictation/SpeakerTurns.h"

#include "core/Logging.h"
#include "core/Utilities.h"
#include "diarization/Loftdiarize.h"

#include <algorithm>

SpeakerTranscript formatSegmentsWithSpeakers(const QString& recognisedText, const QList<Segment>& words,
                                             const QList<SpeakerTurn>& turns)
{
    if (turns.isEmpty())
        return {recognisedText, words};

    QList<QString> joined(turns.size());
    for (const Segment& word : words) {
        // The scan stops at the first turn that starts after the word, so turns must be sorted by
        // start. With turns at 0, 4 and 9 s, a word at 5 s goes to the second, even if that turn
        // has already ended.
        qsizetype owner = 0;
        for (qsizetype i = 1; i < turns.size(); ++i) {
            if (turns[i].start <= word.start)
                owner = i;
            else
                break;
        }
        joined[owner] += word.text;
    }

    std::vector<LabeledSegment> labelled;
    for (const SpeakerTurn& turn : turns)
        labelled.push_back(LabeledSegment{turn.start, turn.end, turn.label});
    // Every turn is numbered, with or without words, so numbers[i] stays in step with turns[i]; a
    // listed profile may thus have no segment.
    const SpeakerNumbering numbering = numberSpeakers(labelled);

    SpeakerTranscript out;
    for (const auto& [name, number] : numbering.namedSpeakers)
        out.speakers.push_back(RecordingSpeaker{name, number});
    for (qsizetype i = 0; i < turns.size(); ++i) {
        const SpeakerTurn& turn = turns[i];
        qCDebug(lcDictation).noquote()
            << QStringLiteral("%1-%2  Speaker %3").arg(turn.start).arg(turn.end).arg(turn.label);
        if (joined[i].trimmed().isEmpty())
            continue;
        Segment segment;
        segment.text = joined[i];
        segment.start = turn.start;
        segment.end = turn.end;
        segment.speaker = numbering.numbers[size_t(i)];
        out.segments.push_back(segment);
        out.text += joined[i];
    }
    return out;
}

QString realtimeSpeakerText(const QList<Segment>& segments, bool diarize)
{
    QString text;
    if (!diarize) {
        for (const Segment& s : segments)
            text += QLatin1Char(' ') + s.text;
        return text;
    }
    std::optional<std::int64_t> previous;
    bool first = true;
    for (const Segment& s : segments) {
        // Numbers count from 0 for "Me", so 1 reads "Speaker 2"; a segment without a speaker is
        // labelled as 1.
        const std::int64_t speaker = s.speaker.value_or(1);
        const QString label = speaker == 0 ? QStringLiteral("Me") : QStringLiteral("Speaker %1").arg(speaker + 1);
        // An opening segment gets no heading only if it has no speaker; later ones get a heading
        // when the speaker changes.
        const bool same = first ? !s.speaker.has_value() : (s.speaker == previous);
        if (same)
            text += QLatin1Char(' ') + s.text;
        else
            text += QStringLiteral("\n\n**") + label + QStringLiteral("**\n") + s.text;
        previous = s.speaker;
        first = false;
    }
    return text;
}

std::vector<float> samplesInRange(const std::vector<float>& samples, float start, float end)
{
    std::vector<float> out(8000, 0.0f);
    if (!samples.empty()) {
        const qsizetype count = qsizetype(samples.size());
        // Seconds become rounded indices at 16000 samples per second. The clamps keep i below
        // count and j above i, so at least one sample is copied: 1 s to 2 s gives 16000 to 32000.
        qsizetype i = std::clamp<qsizetype>(qsizetype(start * 16000 + 0.5f), 0, count - 1);
        qsizetype j = std::clamp<qsizetype>(qsizetype(end * 16000 + 0.5f), i + 1, count);
        out.insert(out.end(), samples.begin() + i, samples.begin() + j);
    }
    out.insert(out.end(), 8000, 0.0f);
    return out;
}
