#pragma once

#include <QString>

struct SpeakerTurn;

// Where the live speaker stream's turns go: one line per turn, "Speaker <label> spoke from
// <start> to <end>" (seconds). The default writes to standard output, flushed per line.
class SpeakerLineWriter {
public:
    virtual ~SpeakerLineWriter() = default;
    virtual void writeLine(const QString& line);
    void write(const SpeakerTurn& turn);

    static QString lineFor(const SpeakerTurn& turn);
};
