#pragma once

#include "core/Logging.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <vector>

namespace testsupport {

// The longest a recording's recognition, rewrite and record may take: the generated model
// decodes to its full length, and on an oversubscribed machine the engine's threads, which
// spin at every step, take close to a minute for a few seconds of speech.
inline constexpr std::chrono::milliseconds kRecognitionBound = std::chrono::seconds(300);

// Collects the text of every log message at or above minimum while alive (the level is
// lowered to debug for its lifetime when minimum is QtDebugMsg).
class LogCapture {
public:
    explicit LogCapture(QtMsgType minimum = QtDebugMsg)
        : previous_((Logging::install(), Logging::logLevel()))
    {
        if (minimum == QtDebugMsg)
            Logging::setLogLevel(Logging::LogLevel::debug);
        Logging::setSink([this, minimum](const Logging::Message& m) {
            if (rank(m.type) >= rank(minimum))
                lines.append(m.text);
        });
    }
    ~LogCapture()
    {
        Logging::setSink({});
        Logging::setLogLevel(previous_);
    }
    bool contains(const QString& text) const
    {
        for (const QString& l : lines)
            if (l.contains(text))
                return true;
        return false;
    }
    QStringList lines;

private:
    static int rank(QtMsgType t)
    {
        switch (t) {
        case QtDebugMsg: return 0;
        case QtInfoMsg: return 1;
        case QtWarningMsg: return 2;
        default: return 3;
        }
    }
    Logging::LogLevel previous_;
};

// Path of a generated fixture (speech WAVs, generated models) under the build's testdata.
QString testDataPath(const QString& name);

// The 16-bit PCM samples of a generated WAV fixture, as floats; empty when it is missing.
std::vector<float> readSpeech(const QString& name);

// Runs the event loop until predicate is true or the time-out passes; returns predicate().
bool waitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs the event loop for the given time.
void spin(std::chrono::milliseconds duration);

// Fresh in-memory stored settings for one test.
void resetUserDefaults();

// A temporary folder; also points the application folder setting at it when asked.
class TempFolder {
public:
    explicit TempFolder(bool useAsAppFolderLocation = false);
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

} // namespace testsupport
