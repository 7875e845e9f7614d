/*
 * Wraps one loaded whisper model and turns its output into timed text. createContext() or its
 * asynchronous form loads the model, fullTranscribe() runs it and leaves the result inside the
 * whisper context, and getTranscription() copies that result out for fromSegments() or
 * fromTokens() to shape. Both calls lock mutex_, but separately, so results must be read before
 * another run replaces them. Times arrive in units of 10 ms and leave as seconds.
 */
#include "engines/WhisperContext.h"

#include <QPointer>
#include <algorithm>
#include <climits>
#include <optional>
#include <QThreadPool>

#include "core/FreedMemory.h"
#include "core/Logging.h"
#include "core/Notifications.h"
#include "engines/EngineThreads.h"
#include "whisper.h"

WhisperContext::~WhisperContext()
{
    whisper_free(context_);
    returnFreedMemory();
}

std::shared_ptr<WhisperContext> WhisperContext::createContext(const QString& path)
{
    const QByteArray file = path.toUtf8();
    whisper_context* ctx = whisper_init_from_file_with_params(file.constData(), whisper_context_default_params());
    if (!ctx) {
        qCCritical(lcEngines).noquote() << QStringLiteral("Couldn't load model at %1").arg(path);
        throw WhisperContextError(WhisperContextError::Kind::couldNotInitializeContext);
    }
    return std::shared_ptr<WhisperContext>(new WhisperContext(ctx));
}

// Loads on a pool thread and calls done in the receiver's thread, with a null pointer when loading
// failed. If the receiver is null or already gone after the load, done is not called and the model
// is released.
void WhisperContext::createContextAsync(const QString& path, QObject* receiver,
                                        std::function<void(std::shared_ptr<WhisperContext>)> done)
{
    QPointer<QObject> guard(receiver);
    QThreadPool::globalInstance()->start([path, guard, done = std::move(done)] {
        std::shared_ptr<WhisperContext> ctx;
        try {
            ctx = createContext(path);
        } catch (const WhisperContextError&) {
        }
        if (!guard)
            return;
        QMetaObject::invokeMethod(
            guard, [ctx, done] { done(ctx); }, Qt::QueuedConnection);
    });
}

namespace {

// Runs inside whisper_full(), so the signal is emitted while fullTranscribe() still holds mutex_;
// a directly connected slot should not call back into the context.
void forwardProgress(whisper_context*, whisper_state*, int progress, void*)
{
    emit Notifications::hub().activeTranscribeProgressUpdate(progress);
}

} // namespace

void WhisperContext::fullTranscribe(std::span<const float> samples, const QString& prompt, const QString& language,
                                    bool translate, bool tokenTimestamps)
{
    std::lock_guard lock(mutex_);
    const QByteArray promptBytes = prompt.toUtf8(); // stays valid until whisper_full returns
    const QByteArray languageBytes = language.toUtf8();

    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = EngineThreads::whisperThreads();
    qCDebug(lcEngines).noquote() << QStringLiteral("whisper runs on %1 threads").arg(params.n_threads);
    params.offset_ms = 0;
    params.translate = translate;
    params.no_context = false;
    params.single_segment = false;
    params.print_special = false;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    // getTranscription(true) depends on this: whisper computes the token times it reads only when
    // the flag is set.
    params.token_timestamps = tokenTimestamps;
    params.initial_prompt = promptBytes.constData(); // "" for an empty prompt, never null
    params.language = languageBytes.constData();
    params.progress_callback = forwardProgress;
    params.progress_callback_user_data = nullptr;

    whisper_reset_timings(context_);
    // whisper_full() takes an int, so longer input is cut off at 2147483647 samples instead of
    // wrapping to a negative count.
    const int count = int(std::min<size_t>(samples.size(), size_t(INT32_MAX)));
    if (whisper_full(context_, params, samples.data(), count) != 0)
        qCCritical(lcEngines).noquote() << QStringLiteral("Failed to run the model");
}

WhisperTranscription WhisperContext::getTranscription(bool wordLevel)
{
    std::lock_guard lock(mutex_);
    const int n = whisper_full_n_segments(context_);
    if (!wordLevel) {
        std::vector<RawSegment> raw;
        raw.reserve(size_t(std::max(n, 0)));
        // The text is copied into a QByteArray because whisper's pointer does not outlive the next
        // run.
        for (int i = 0; i < n; ++i)
            raw.push_back({QByteArray(whisper_full_get_segment_text(context_, i)),
                           whisper_full_get_segment_t0(context_, i), whisper_full_get_segment_t1(context_, i)});
        return fromSegments(raw);
    }
    const whisper_token eot = whisper_token_eot(context_);
    std::vector<RawToken> raw;
    for (int i = 0; i < n; ++i) {
        const int tokens = whisper_full_n_tokens(context_, i);
        for (int j = 0; j < tokens; ++j) {
            const whisper_token_data data = whisper_full_get_token_data(context_, i, j);
            // Ids from the end-of-text token upwards are control and timestamp tokens, not words,
            // so their text is not fetched.
            const bool special = data.id >= eot;
            raw.push_back({special ? QByteArray() : QByteArray(whisper_token_to_str(context_, data.id)), data.t0,
                           data.t1, special});
        }
    }
    return fromTokens(raw);
}

namespace {

QString trimSpaces(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

} // namespace

// The full text joins the raw pieces, whose own leading spaces separate them, while each segment
// is trimmed: " Hi" and " there" give the text " Hi there" and the segments "Hi" and "there".
WhisperTranscription WhisperContext::fromSegments(const std::vector<RawSegment>& segments)
{
    WhisperTranscription out;
    for (const RawSegment& s : segments) {
        const QString raw = QString::fromUtf8(s.text.constData()); // up to the NUL, U+FFFD for bad bytes
        // Times keep their 10 ms resolution (whole seconds would misplace speaker turns).
        out.segments.push_back({trimSpaces(raw), float(double(s.t0) / 100.0), float(double(s.t1) / 100.0)});
        out.text += raw;
    }
    return out;
}

// A piece with a leading space starts a word and others extend it: " Hel" (10 to 25), "lo" (25 to
// 40) and " world" give " Hello" from 0.1 to 0.4 s, then " world". Words keep their space because
// the text is their plain concatenation.
WhisperTranscription WhisperContext::fromTokens(const std::vector<RawToken>& tokens)
{
    WhisperTranscription out;
    std::optional<WhisperSegment> word;
    auto finish = [&] {
        if (!word)
            return;
        out.text += word->text;
        out.segments.push_back(*word);
        word.reset();
    };
    for (const RawToken& t : tokens) {
        if (t.special)
            continue;
        const QString piece = QString::fromUtf8(t.text.constData());
        const float t0 = float(double(t.t0) / 100.0), t1 = float(double(t.t1) / 100.0);
        if (word && !piece.startsWith(QLatin1Char(' '))) {
            word->text += piece;
            word->end = t1;
            continue;
        }
        finish();
        word = WhisperSegment{piece, t0, t1};
    }
    // The last word has no following piece to close it.
    finish();
    return out;
}
