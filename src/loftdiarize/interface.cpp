/*
 * Exposes the diarizer, its streams and the WAV functions as C functions. A typical call zeroes
 * the caller's count, then runs a body through guarded() that checks the pointers, copies the
 * samples into a vector, calls the C++ object and copies the result into a new array. The caller
 * owns that array and releases it with loftdiarize_free(), or loftdiarize_free_stamps() for
 * labelled stamps. A failure stays in lastError, one string per thread, until the next guarded
 * call on that thread clears or replaces it.
 */
#include "loftdiarize/loftdiarize.h"

#include "loftdiarize/Log.h"
#include "loftdiarize/pipeline/Diarizer.h"
#include "loftdiarize/pipeline/DiarizerConfig.h"
#include "loftdiarize/pipeline/DiarizerStream.h"
#include "loftdiarize/pipeline/WavIO.h"

#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

using loftdiarize::Diarizer;
using loftdiarize::SpeakerSegment;

// Owns the diarizer through a plain pointer without a destructor of its own, so
// loftdiarize_destroy() has to delete both.
struct LoftdiarizeHandle {
    Diarizer* diarizer = nullptr;
};

struct LoftdiarizeStreamHandle {
    loftdiarize::DiarizerStream* stream = nullptr;
};

namespace {

// One string per thread, so a failure on one thread neither overwrites nor races with the
// description another thread is reading.
thread_local std::string lastError;

void succeed()
{
    lastError.clear();
}

// Call only from inside a catch block: the bare throw below raises the current exception again to
// find its type, and with none active it would end the program.
void fail(const char* context) noexcept
{
    // Building the description allocates and can itself throw; the outer try keeps that from
    // leaving a noexcept function, which would also end the program.
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            lastError = std::string(context) + ": " + e.what();
        } catch (...) {
            lastError = std::string(context) + ": unknown failure";
        }
    } catch (...) {
        lastError.clear(); // no memory left even for the description
    }
}

// Every entry point runs its body through here: the body's result, the last error cleared;
// or, when it throws, the failure kept for loftdiarize_last_error() and a zero result (NULL
// or 0).
template <typename Body> auto guarded(const char* context, Body&& body) noexcept -> decltype(body())
{
    try {
        auto result = body();
        // Comes after the body has returned, so a description is cleared only by a call that
        // really succeeded.
        succeed();
        return result;
    } catch (...) {
        fail(context);
        return {};
    }
}

// Allocates raw bytes, so one release function serves every element type. T must be a plain struct
// or number, as no constructor or destructor runs. The extra byte keeps the request above zero:
// three floats ask for 13 bytes, no floats for 1.
template <typename T> T* newArray(size_t count)
{
    return reinterpret_cast<T*>(new unsigned char[count * sizeof(T) + 1]);
}

// Must delete the same type newArray() allocates, unsigned char[]; the two change together.
void releaseArray(void* array)
{
    delete[] static_cast<unsigned char*>(array);
}

// Both checks come before the pointer arithmetic, which a negative count or a null pointer would
// make invalid. A null pointer with count 0 is accepted and gives an empty vector.
std::vector<float> copySamples(const float* samples, int32_t count)
{
    if (count < 0)
        throw std::length_error("sample count is negative");
    if (count > 0 && !samples)
        throw std::invalid_argument("samples are missing");
    return std::vector<float>(samples, samples + count);
}

// The C interface counts in int32_t: 2147483647 elements pass, one more throws instead of wrapping
// to a negative count.
int32_t checkedCount(size_t size)
{
    if (size > size_t(std::numeric_limits<int32_t>::max()))
        throw std::length_error("result is too large for the interface");
    return int32_t(size);
}

// The size is checked before the allocation and nothing after it can throw, so the array cannot
// leak. The caller must have checked count for null.
float* copyOut(const std::vector<float>& samples, int32_t* count)
{
    const int32_t n = checkedCount(samples.size());
    float* out = newArray<float>(samples.size());
    if (n > 0)
        std::memcpy(out, samples.data(), samples.size() * sizeof(float));
    *count = n;
    return out;
}

LoftdiarizeLabeledStamp* copyStamps(const std::vector<SpeakerSegment>& segments, int32_t* outCount)
{
    const int32_t n = checkedCount(segments.size());
    LoftdiarizeLabeledStamp* out = newArray<LoftdiarizeLabeledStamp>(segments.size());
    // Counts the finished rows, those whose speaker string is already stored in out. The catch
    // block relies on it, so it may only advance after the row is written.
    int32_t made = 0;
    try {
        for (; made < n; ++made) {
            const std::string& label = segments[size_t(made)].label;
            char* text = new char[label.size() + 1];
            // Copies the terminating zero as well: the label "12" takes three bytes.
            std::memcpy(text, label.c_str(), label.size() + 1);
            out[made] = {segments[size_t(made)].start, segments[size_t(made)].end, text};
        }
    } catch (...) {
        // If the third string cannot be allocated, made is 2: two strings and the array are
        // released, and the unwritten rows are never read. The rethrow then lets guarded() record
        // the failure.
        loftdiarize_free_stamps(out, made);
        throw;
    }
    *outCount = n;
    return out;
}

// Turns a null or empty handle into an exception, so it must be called inside a guarded body.
Diarizer& diarizerOf(LoftdiarizeHandle* handle)
{
    if (!handle || !handle->diarizer)
        throw std::invalid_argument("no diarizer handle");
    return *handle->diarizer;
}

// Building a std::string from a null pointer is undefined, so null is caught first and the message
// names the field.
std::string text(const char* s, const char* field)
{
    if (!s)
        throw std::invalid_argument(std::string("no ") + field + " given");
    return s;
}

// Every string field must be non-null, even one the chosen mode does not use. A null
// speaker_profiles_dir, for example, fails with "no speaker_profiles_dir given". A field added to
// the C struct has to be copied here and given its default in loftdiarize_default_config().
loftdiarize::DiarizerConfig fromStruct(const LoftdiarizeConfig& c)
{
    loftdiarize::DiarizerConfig config;
    config.VAD_MODEL_PATH = text(c.vad_model_path, "vad_model_path");
    config.SEGMENTATION_MODEL_PATH = text(c.segmentation_model_path, "segmentation_model_path");
    config.EMBEDDING_MODEL_PATH = text(c.embedding_model_path, "embedding_model_path");
    config.VAD_WINDOW_SIZE_MS = c.vad_window_size_ms;
    config.VAD_THRESHOLD = c.vad_threshold;
    config.VAD_MIN_SILENCE_DURATION_MS = c.vad_min_silence_duration_ms;
    config.VAD_MIN_SPEECH_DURATION_MS = c.vad_min_speech_duration_ms;
    config.EMBEDDING_BATCH_SIZE = c.embedding_batch_size;
    config.EMBEDDING_WINDOW_LENGTH = c.embedding_window_length;
    config.EMBEDDING_OVERLAP_PERIOD = c.embedding_overlap_period;
    config.CLUSTERING_TYPE = text(c.clustering_type, "clustering_type");
    config.SPEAKER_PROFILES_DIR = text(c.speaker_profiles_dir, "speaker_profiles_dir");
    config.VAD_OR_SEG = text(c.vad_or_seg, "vad_or_seg");
    config.SAMPLE_RATE = c.sample_rate;
    config.SILENCE_TOLERANCE = c.silence_tolerance;
    config.MIN_SPEAKER_PROFILE_HITS = c.min_speaker_profile_hits;
    config.MIN_SEGMENT_LENGTH = c.min_segment_length;
    return config;
}

// Shared by both create functions. The configuration is read by a callback inside guarded(), so a
// bad configuration and a model that fails to load are both reported under the caller's context.
LoftdiarizeHandle* create(const std::function<loftdiarize::DiarizerConfig()>& read, const char* context)
{
    return guarded(context, [&] {
        const loftdiarize::DiarizerConfig config = read();
        // Frees the handle if the Diarizer constructor throws; release() passes ownership on once
        // both objects exist.
        auto handle = std::make_unique<LoftdiarizeHandle>();
        handle->diarizer = new Diarizer(config);
        return handle.release();
    });
}

// Runs before the guarded body, so any failure leaves the count at 0. It accepts null because the
// body checks for that later and reports it.
void zero(int32_t* count)
{
    if (count)
        *count = 0;
}

} // namespace

extern "C" LoftdiarizeConfig loftdiarize_default_config(void)
{
    // Static because the struct returned below points into its strings; a local object would leave
    // clustering_type and vad_or_seg dangling.
    static const loftdiarize::DiarizerConfig defaults;
    LoftdiarizeConfig c;
    c.vad_model_path = "";
    c.segmentation_model_path = "";
    c.embedding_model_path = "";
    c.vad_window_size_ms = defaults.VAD_WINDOW_SIZE_MS;
    c.vad_threshold = defaults.VAD_THRESHOLD;
    c.vad_min_silence_duration_ms = defaults.VAD_MIN_SILENCE_DURATION_MS;
    c.vad_min_speech_duration_ms = defaults.VAD_MIN_SPEECH_DURATION_MS;
    c.embedding_batch_size = defaults.EMBEDDING_BATCH_SIZE;
    c.embedding_window_length = defaults.EMBEDDING_WINDOW_LENGTH;
    c.embedding_overlap_period = defaults.EMBEDDING_OVERLAP_PERIOD;
    c.clustering_type = defaults.CLUSTERING_TYPE.c_str();
    c.speaker_profiles_dir = "";
    c.vad_or_seg = defaults.VAD_OR_SEG.c_str();
    c.sample_rate = defaults.SAMPLE_RATE;
    c.silence_tolerance = defaults.SILENCE_TOLERANCE;
    c.min_speaker_profile_hits = defaults.MIN_SPEAKER_PROFILE_HITS;
    c.min_segment_length = defaults.MIN_SEGMENT_LENGTH;
    return c;
}

extern "C" LoftdiarizeHandle* loftdiarize_create_with_config(const LoftdiarizeConfig* config)
{
    return create(
        [config] {
            // Checked inside the callback, not before create(), so that a null configuration also
            // sets the last error.
            if (!config)
                throw std::invalid_argument("no configuration given");
            return fromStruct(*config);
        },
        "loftdiarize_create_with_config");
}

extern "C" LoftdiarizeHandle* loftdiarize_create(const char* config)
{
    return create(
        [config] {
            if (!config)
                throw std::invalid_argument("no configuration given");
            // Starts from the default values, which loadDiarizerConfig() then receives to fill in.
            loftdiarize::DiarizerConfig c;
            loftdiarize::loadDiarizerConfig(c, config);
            return c;
        },
        "loftdiarize_create");
}

extern "C" void loftdiarize_destroy(LoftdiarizeHandle* handle)
{
    if (!handle)
        return;
    // The diarizer goes first, while the handle still holds its address. The last error is left as
    // it was.
    delete handle->diarizer;
    delete handle;
}

extern "C" float* loftdiarize_read_wav(LoftdiarizeHandle* handle, const char* path, int32_t* count)
{
    zero(count);
    return guarded("loftdiarize_read_wav", [&] {
        if (!path || !count)
            throw std::invalid_argument("path and count are required");
        const std::vector<float> samples = diarizerOf(handle).readWav(path);
        return copyOut(samples, count);
    });
}

extern "C" int32_t loftdiarize_write_wav(LoftdiarizeHandle* handle, const char* path, const float* samples,
                                         int32_t count)
{
    return guarded("loftdiarize_write_wav", [&] {
        if (!path)
            throw std::invalid_argument("no path given");
        const std::vector<float> copy = copySamples(samples, count);
        // A false result becomes an exception, so that the caller gets a description along with
        // the 0.
        if (!diarizerOf(handle).writeWav(path, copy))
            throw std::runtime_error("the file could not be written");
        return 1;
    });
}

extern "C" LoftdiarizeTimestamp* loftdiarize_detect_speech(LoftdiarizeHandle* handle, const float* samples,
                                                           int32_t count, int32_t* outCount)
{
    zero(outCount);
    return guarded("loftdiarize_detect_speech", [&] {
        if (!outCount)
            throw std::invalid_argument("out count is required");
        // Resolved before the samples are copied, so a bad handle fails without the cost of
        // copying a long recording.
        Diarizer& diarizer = diarizerOf(handle);
        const std::vector<float> copy = copySamples(samples, count);
        const auto regions = diarizer.detectSpeech(copy);
        const int32_t n = checkedCount(regions.size());
        LoftdiarizeTimestamp* out = newArray<LoftdiarizeTimestamp>(regions.size());
        // Only plain numbers are stored, so nothing can throw between the allocation and the
        // return, and no cleanup is needed.
        for (int32_t i = 0; i < n; ++i)
            out[i] = {float(regions[size_t(i)].start), float(regions[size_t(i)].end)};
        *outCount = n;
        return out;
    });
}

extern "C" LoftdiarizeLabeledStamp* loftdiarize_diarize(LoftdiarizeHandle* handle, const float* samples, int32_t count,
                                                        int32_t* outCount)
{
    zero(outCount);
    return guarded("loftdiarize_diarize", [&] {
        if (!outCount)
            throw std::invalid_argument("out count is required");
        Diarizer& diarizer = diarizerOf(handle);
        const std::vector<float> copy = copySamples(samples, count);
        return copyStamps(diarizer.diarizeSamples(copy), outCount);
    });
}

extern "C" int32_t loftdiarize_save_speaker(LoftdiarizeHandle* handle, int32_t clusterId, const char* name)
{
    return guarded("loftdiarize_save_speaker", [&] {
        if (!name)
            throw std::invalid_argument("no name given");
        // clusterId uses the numbering of the returned segments, which starts at 1, not the
        // zero-based labels of the clustering.
        diarizerOf(handle).saveSpeaker(clusterId, name);
        return 1;
    });
}

extern "C" int32_t loftdiarize_set_speaker_profiles_dir(LoftdiarizeHandle* handle, const char* dir)
{
    return guarded("loftdiarize_set_speaker_profiles_dir", [&] {
        diarizerOf(handle).setSpeakerProfilesDir(text(dir, "dir"));
        return 1;
    });
}

extern "C" void loftdiarize_free(void* array)
{
    releaseArray(array);
}

// count must be the one returned with the array: a smaller one leaks strings, a larger one reads
// past the end. The strings go first because their addresses are stored in the array.
extern "C" void loftdiarize_free_stamps(LoftdiarizeLabeledStamp* stamps, int32_t count)
{
    if (!stamps)
        return;
    for (int32_t i = 0; i < count; ++i)
        delete[] stamps[i].speaker;
    releaseArray(stamps);
}

extern "C" float* loftdiarize_wav_read(const char* path, int32_t* count)
{
    zero(count);
    return guarded("loftdiarize_wav_read", [&] {
        if (!path || !count)
            throw std::invalid_argument("path and count are required");
        return copyOut(loftdiarize::readWavFile(path), count);
    });
}

extern "C" int32_t loftdiarize_wav_write(const char* path, const float* samples, int32_t count)
{
    return guarded("loftdiarize_wav_write", [&] {
        if (!path)
            throw std::invalid_argument("no path given");
        const std::vector<float> copy = copySamples(samples, count);
        // The rate and channel count are fixed, since no handle is at hand to supply a configured
        // SAMPLE_RATE as loftdiarize_write_wav() has.
        if (!loftdiarize::writeWavFile(path, copy, 16000, 1))
            throw std::runtime_error("the file could not be written");
        return 1;
    });
}

namespace {
// The counterpart of diarizerOf() for streams; it throws too, so it belongs inside a guarded body.
loftdiarize::DiarizerStream& streamOf(LoftdiarizeStreamHandle* stream)
{
    if (!stream || !stream->stream)
        throw std::invalid_argument("no stream handle");
    return *stream->stream;
}
} // namespace

extern "C" LoftdiarizeStreamHandle* loftdiarize_stream_create(LoftdiarizeHandle* handle, int32_t maxSpeakers,
                                                              float chunkSeconds, float stepSeconds)
{
    return guarded("loftdiarize_stream_create", [&] {
        const Diarizer& diarizer = diarizerOf(handle);
        // Written as a negated comparison so that NaN is rejected too: NaN > 0 is false, whereas a
        // test for <= 0 would let it through.
        if (!(chunkSeconds > 0.0f) || !(stepSeconds > 0.0f))
            throw std::invalid_argument("chunk and step must be positive");
        // Holds the slot until the stream is built, so a throwing constructor leaks nothing.
        auto slot = std::make_unique<LoftdiarizeStreamHandle>();
        slot->stream = new loftdiarize::DiarizerStream(diarizer.config(), maxSpeakers, chunkSeconds, stepSeconds);
        return slot.release();
    });
}

extern "C" void loftdiarize_stream_destroy(LoftdiarizeStreamHandle* stream)
{
    if (!stream)
        return;
    delete stream->stream;
    delete stream;
}

extern "C" LoftdiarizeLabeledStamp* loftdiarize_stream_push(LoftdiarizeHandle* handle, LoftdiarizeStreamHandle* stream,
                                                            const float* samples, int32_t count, int32_t* outCount)
{
    zero(outCount);
    return guarded("loftdiarize_stream_push", [&] {
        if (!outCount)
            throw std::invalid_argument("out count is required");
        // Called only for its check: the work is done by the stream, but a null diarizer handle
        // still makes the call fail.
        diarizerOf(handle);
        loftdiarize::DiarizerStream& s = streamOf(stream);
        const std::vector<float> copy = copySamples(samples, count);
        return copyStamps(s.push(copy), outCount);
    });
}

extern "C" LoftdiarizeLabeledStamp* loftdiarize_stream_flush(LoftdiarizeHandle* handle, LoftdiarizeStreamHandle* stream,
                                                             int32_t* outCount)
{
    zero(outCount);
    return guarded("loftdiarize_stream_flush", [&] {
        if (!outCount)
            throw std::invalid_argument("out count is required");
        diarizerOf(handle);
        // Like a push, a flush returns a new array that the caller releases, even when it holds no
        // segments.
        return copyStamps(streamOf(stream).flush(), outCount);
    });
}

extern "C" int32_t loftdiarize_stream_save_speaker(LoftdiarizeStreamHandle* stream, int32_t clusterId, const char* name)
{
    return guarded("loftdiarize_stream_save_speaker", [&] {
        if (!name)
            throw std::invalid_argument("no name given");
        streamOf(stream).saveSpeaker(clusterId, name);
        return 1;
    });
}

// Does not pass through guarded(), so the last error stays unchanged.
extern "C" void loftdiarize_set_log_callback(LoftdiarizeLogCallback callback, void* context)
{
    loftdiarize::setLogCallback(callback, context);
}

// The pointer leads into this thread's string and stays good until the next guarded call on the
// thread; copy the text to keep it longer. Reading it does not clear it.
extern "C" const char* loftdiarize_last_error(void)
{
    return lastError.c_str();
}
