#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <span>
#include <vector>

struct whisper_context;

// One timed piece of a local transcript (a whisper.cpp segment or one word). The
// dictation controller turns these into Segment values; confidence and
// speaker are always absent for local transcripts.
struct WhisperSegment {
    QString text;
    float start = 0.0f; // seconds
    float end = 0.0f;
    bool operator==(const WhisperSegment&) const = default;
};

struct WhisperTranscription {
    QString text;
    std::vector<WhisperSegment> segments;
};

class WhisperContextError : public std::runtime_error {
public:
    enum class Kind { couldNotInitializeContext };
    explicit WhisperContextError(Kind k)
        : std::runtime_error("couldNotInitializeContext")
        , kind(k)
    {
    }
    Kind kind;
};

// The binding to whisper.cpp: owns one loaded Whisper model. Calls on one object are
// serialised; run them off the main thread (whisper_full blocks for the whole run).
// While a transcription runs, each progress report is posted synchronously on the
// transcribing thread as activeTranscribeProgressUpdate with an int percentage.
class WhisperContext {
public:
    ~WhisperContext();
    WhisperContext(const WhisperContext&) = delete;
    WhisperContext& operator=(const WhisperContext&) = delete;

    // Loads the model file with whisper.cpp's default context parameters. Blocks the
    // calling thread; throws WhisperContextError when the file is missing or not a model.
    static std::shared_ptr<WhisperContext> createContext(const QString& path);

    // createContext on the global thread pool; done runs queued on receiver's thread with
    // the context, or null after a failure.
    static void createContextAsync(const QString& path, QObject* receiver,
                                   std::function<void(std::shared_ptr<WhisperContext>)> done);

    // One greedy transcription of 16 kHz mono samples. Failures are logged, never thrown.
    void fullTranscribe(std::span<const float> samples, const QString& prompt, const QString& language, bool translate,
                        bool tokenTimestamps);

    // The result of the latest fullTranscribe: one segment per whisper.cpp segment, or one
    // per word when wordLevel is true.
    WhisperTranscription getTranscription(bool wordLevel);

    // Raw pieces read back from whisper.cpp, and how they become the transcription.
    struct RawSegment {
        QByteArray text;
        int64_t t0 = 0; // 10 ms units
        int64_t t1 = 0;
    };
    struct RawToken {
        QByteArray text;
        int64_t t0 = 0;
        int64_t t1 = 0;
        bool special = false; // id >= end-of-text: timestamps and control tokens
    };
    static WhisperTranscription fromSegments(const std::vector<RawSegment>& segments);
    static WhisperTranscription fromTokens(const std::vector<RawToken>& tokens);

    whisper_context* rawContext() const { return context_; }

private:
    explicit WhisperContext(whisper_context* context)
        : context_(context)
    {
    }
    whisper_context* const context_;
    std::mutex mutex_;
};
