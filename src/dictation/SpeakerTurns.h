#pragma once

#include "history/RecordingMetadata.h"

#include <QList>
#include <QString>
#include <vector>

// One turn found by the diarization engine: seconds, and a speaker number written in
// decimal or the name of a stored speaker profile.
struct SpeakerTurn {
    float start = 0;
    float end = 0;
    QString label;
};

struct SpeakerTranscript {
    QString text;
    QList<Segment> segments;
    // The stored speaker profiles that were recognised, with the numbers their segments carry.
    QList<RecordingSpeaker> speakers;
};

// Groups recognised segments (words) by speaker turn. Every word goes to exactly one
// turn: the last turn that starts at or before the word's start (words before the first
// turn go to the first). Turns without words produce nothing. With no turns the
// recognised text and segments are kept. A decimal label is the speaker's number; a
// profile name gets the next number above the numeric ones and is listed in speakers.
SpeakerTranscript formatSegmentsWithSpeakers(const QString& recognisedText, const QList<Segment>& words,
                                             const QList<SpeakerTurn>& turns);

// The live text of final segments: plain, or with "**Me**" / "**Speaker n**" headings.
QString realtimeSpeakerText(const QList<Segment>& segments, bool diarize);

// The samples of [start, end] seconds padded with half a second of silence on each side.
std::vector<float> samplesInRange(const std::vector<float>& samples, float start, float end);
