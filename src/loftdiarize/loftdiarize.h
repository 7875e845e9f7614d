/* Plain function interface of the speaker-diarization library. */
#ifndef LOFTDIARIZE_H
#define LOFTDIARIZE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Releases an array returned by this interface. */
void loftdiarize_free(void* array);

/* Reads a WAV file: every sample, interleaved, as float; *count receives the number. */
float* loftdiarize_wav_read(const char* path, int32_t* count);
/* Writes 16 kHz mono 16-bit PCM; 1 when every sample was written, else 0. */
int32_t loftdiarize_wav_write(const char* path, const float* samples, int32_t count);

#ifdef __cplusplus
}
#endif

#endif
