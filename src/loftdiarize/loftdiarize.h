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
typedef struct Timestamp {
    float start;
    float end;
} Timestamp;

/* A diarized segment in seconds; speaker is a cluster number ("1") or a profile name. */
typedef struct LabeledStamp {
    float start;
    float end;
    char* speaker;
} LabeledStamp;

/* config: a JSON file path or JSON text with the seventeen configuration keys. */
LoftdiarizeHandle* loftdiarize_create(const char* config);
LoftdiarizeHandle* loftdiarize_create_from_json(const char* json);
/* Accepts NULL. */
void loftdiarize_destroy(LoftdiarizeHandle* handle);

float* loftdiarize_read_wav(LoftdiarizeHandle* handle, const char* path, int32_t* count);
/* 1 when every sample was written at the configured SAMPLE_RATE, else 0. */
int32_t loftdiarize_write_wav(LoftdiarizeHandle* handle, const char* path, const float* samples, int32_t count);
Timestamp* loftdiarize_detect_speech(LoftdiarizeHandle* handle, const float* samples, int32_t count, int32_t* outCount);
LabeledStamp* loftdiarize_diarize(LoftdiarizeHandle* handle, const float* samples, int32_t count, int32_t* outCount);
/* Saves a cluster of the last loftdiarize_diarize on this handle; 1 on success, else 0. */
int32_t loftdiarize_save_speaker(LoftdiarizeHandle* handle, int32_t clusterId, const char* name);

/* Releases an array of samples or Timestamps returned by this interface. */
void loftdiarize_free(void* array);
/* Releases a LabeledStamp array together with its speaker strings. */
void loftdiarize_free_stamps(LabeledStamp* stamps, int32_t count);

LoftdiarizeStreamHandle* loftdiarize_stream_create(LoftdiarizeHandle* handle, int32_t maxSpeakers, float chunkSeconds,
                                                   float stepSeconds);
/* Accepts NULL. */
void loftdiarize_stream_destroy(LoftdiarizeStreamHandle* stream);
LabeledStamp* loftdiarize_stream_push(LoftdiarizeHandle* handle, LoftdiarizeStreamHandle* stream, const float* samples,
                                      int32_t count, int32_t* outCount);
LabeledStamp* loftdiarize_stream_flush(LoftdiarizeHandle* handle, LoftdiarizeStreamHandle* stream, int32_t* outCount);
/* 1 on success, else 0. */
int32_t loftdiarize_stream_save_speaker(LoftdiarizeStreamHandle* stream, int32_t clusterId, const char* name);

/* Reads a WAV file: every sample, interleaved, as float; *count receives the number. */
float* loftdiarize_wav_read(const char* path, int32_t* count);
/* Writes 16 kHz mono 16-bit PCM; 1 when every sample was written, else 0. */
int32_t loftdiarize_wav_write(const char* path, const float* samples, int32_t count);

/* Description of the last failure on the calling thread; "" when the last call succeeded. */
const char* loftdiarize_last_error(void);

#ifdef __cplusplus
}
#endif

#endif
