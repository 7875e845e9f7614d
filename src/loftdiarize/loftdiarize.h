/* Plain function interface of the speaker-diarization library.
 *
 * Every entry point catches the library's failures: a function that fails returns NULL
 * (arrays and handles, with *count set to 0) or 0 (the int32_t results) and leaves a
 * description for loftdiarize_last_error(). A successful call returns a valid array even
 * when it holds no element. Calls on one handle must not overlap. */
#ifndef LOFTDIARIZE_H
#define LOFTDIARIZE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LoftdiarizeHandle LoftdiarizeHandle;
typedef struct LoftdiarizeStreamHandle LoftdiarizeStreamHandle;

/* A speech region in sample positions of the samples passed. */
typedef struct LoftdiarizeTimestamp {
    float start;
    float end;
} LoftdiarizeTimestamp;

/* A diarized segment in seconds; speaker is a cluster number ("1") or a profile name. */
typedef struct LoftdiarizeLabeledStamp {
    float start;
    float end;
    char* speaker;
} LoftdiarizeLabeledStamp;

/* The configuration. Start from loftdiarize_default_config() and change what differs; the
 * strings are read during loftdiarize_create_with_config only. */
typedef struct LoftdiarizeConfig {
    const char* vad_model_path; /* Silero voice-activity model (ONNX) */
    const char* segmentation_model_path; /* needed when vad_or_seg is "SEG" */
    const char* embedding_model_path; /* needed to diarize */
    int32_t vad_window_size_ms; /* 32 */
    float vad_threshold; /* 0.5 */
    int32_t vad_min_silence_duration_ms; /* 100 */
    int32_t vad_min_speech_duration_ms; /* 250 */
    int32_t embedding_batch_size; /* 96 */
    float embedding_window_length; /* seconds, 1.5 */
    float embedding_overlap_period; /* seconds, 0.75 */
    const char* clustering_type; /* "NMESC" (spectral) or "AHC" */
    const char* speaker_profiles_dir; /* "" for none */
    const char* vad_or_seg; /* speech regions from "VAD" or "SEG" */
    int32_t sample_rate; /* 16000 */
    float silence_tolerance; /* seconds, 0.5 */
    int32_t min_speaker_profile_hits; /* 5 */
    float min_segment_length; /* seconds, 0.25 */
} LoftdiarizeConfig;

LoftdiarizeConfig loftdiarize_default_config(void);
LoftdiarizeHandle* loftdiarize_create_with_config(const LoftdiarizeConfig* config);
/* config: a JSON file path or JSON text with the seventeen upper-case configuration keys
 * (VAD_MODEL_PATH, …), as the batch tool reads them. */
LoftdiarizeHandle* loftdiarize_create(const char* config);
/* Accepts NULL. */
void loftdiarize_destroy(LoftdiarizeHandle* handle);

float* loftdiarize_read_wav(LoftdiarizeHandle* handle, const char* path, int32_t* count);
/* 1 when every sample was written at the configured SAMPLE_RATE, else 0. */
int32_t loftdiarize_write_wav(LoftdiarizeHandle* handle, const char* path, const float* samples, int32_t count);
LoftdiarizeTimestamp* loftdiarize_detect_speech(LoftdiarizeHandle* handle, const float* samples, int32_t count,
                                                int32_t* outCount);
LoftdiarizeLabeledStamp* loftdiarize_diarize(LoftdiarizeHandle* handle, const float* samples, int32_t count,
                                             int32_t* outCount);
/* Saves a cluster of the last loftdiarize_diarize on this handle; 1 on success, else 0. */
int32_t loftdiarize_save_speaker(LoftdiarizeHandle* handle, int32_t clusterId, const char* name);
/* The speaker profiles folder of the handle from now on ("" for none): its later diarizations,
 * profiles saved and streams created read and save profiles there. A stream created before keeps
 * its folder. 1 on success, else 0. */
int32_t loftdiarize_set_speaker_profiles_dir(LoftdiarizeHandle* handle, const char* dir);

/* Releases an array of samples or LoftdiarizeTimestamps returned by this interface. */
void loftdiarize_free(void* array);
/* Releases a LoftdiarizeLabeledStamp array together with its speaker strings. */
void loftdiarize_free_stamps(LoftdiarizeLabeledStamp* stamps, int32_t count);

LoftdiarizeStreamHandle* loftdiarize_stream_create(LoftdiarizeHandle* handle, int32_t maxSpeakers, float chunkSeconds,
                                                   float stepSeconds);
/* Accepts NULL. */
void loftdiarize_stream_destroy(LoftdiarizeStreamHandle* stream);
LoftdiarizeLabeledStamp* loftdiarize_stream_push(LoftdiarizeHandle* handle, LoftdiarizeStreamHandle* stream,
                                                 const float* samples, int32_t count, int32_t* outCount);
LoftdiarizeLabeledStamp* loftdiarize_stream_flush(LoftdiarizeHandle* handle, LoftdiarizeStreamHandle* stream,
                                                  int32_t* outCount);
/* 1 on success, else 0. */
int32_t loftdiarize_stream_save_speaker(LoftdiarizeStreamHandle* stream, int32_t clusterId, const char* name);

/* Reads a WAV file: every sample, interleaved, as float; *count receives the number. */
float* loftdiarize_wav_read(const char* path, int32_t* count);
/* Writes 16 kHz mono 16-bit PCM; 1 when every sample was written, else 0. */
int32_t loftdiarize_wav_write(const char* path, const float* samples, int32_t count);

/* Description of the last failure on the calling thread; "" when the last call succeeded. */
const char* loftdiarize_last_error(void);

/* The library's messages (a profile skipped, a file that cannot be read, clustering left out for
 * a single speaker), one line each without its newline. A path (a speaker profile's holds the
 * speaker's name) is never part of an info, warning or error line: it follows on a debug line,
 * which only a callback receives. The library never prints to standard output. */
typedef enum LoftdiarizeLogLevel {
    LOFTDIARIZE_LOG_INFO = 0,
    LOFTDIARIZE_LOG_WARNING = 1,
    LOFTDIARIZE_LOG_ERROR = 2,
    LOFTDIARIZE_LOG_DEBUG = 3
} LoftdiarizeLogLevel;
typedef void (*LoftdiarizeLogCallback)(LoftdiarizeLogLevel level, const char* message, void* context);
/* Every later message, from whichever thread the library runs on, goes to callback with context;
 * the calls are serialised, and the callback must not call this function. NULL restores the
 * default: a line on standard error for every level but debug. */
void loftdiarize_set_log_callback(LoftdiarizeLogCallback callback, void* context);

#ifdef __cplusplus
}
#endif

#endif
