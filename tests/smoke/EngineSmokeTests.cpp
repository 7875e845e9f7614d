// All three inference engines in one process, on the generated models and the real
// voice-activity model.
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audio/WavFile.h"
#include "llama.h"
#include "onnxruntime_c_api.h"
#include "whisper.h"
#include "support/TestSupport.h"

namespace {

// A missing file is recorded as a failure but the path is still returned, because ASSERT macros
// cannot be used in a function that returns a value. The caller then stops at its own check of
// what it loaded.
std::string fixture(const char* name)
{
    const QString path = testsupport::testDataPath(QString::fromUtf8(name));
    EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    return path.toStdString();
}

TEST(EngineSmoke, WhisperTranscribesSpeechIntoSegments)
{
    const std::vector<float> samples = readWavSamples(QString::fromStdString(fixture("speech_one_voice.wav")));
    // More than three seconds of sound at the 16 kHz that whisper expects.
    ASSERT_GT(samples.size(), 16000u * 3);
    whisper_context* ctx
        = whisper_init_from_file_with_params(fixture("ggml-tiny-random.bin").c_str(), whisper_context_default_params());
    ASSERT_NE(ctx, nullptr);
    whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    p.n_threads = 4;
    p.language = "en";
    p.print_progress = false;
    p.temperature_inc = 0.0f; // one decoding pass is enough here
    ASSERT_EQ(whisper_full(ctx, p, samples.data(), int(samples.size())), 0);
    const int n = whisper_full_n_segments(ctx);
    EXPECT_GT(n, 0);
    // The wording is not compared. Each segment must have a text and must not end before it
    // starts.
    for (int i = 0; i < n; ++i) {
        EXPECT_NE(whisper_full_get_segment_text(ctx, i), nullptr);
        EXPECT_LE(whisper_full_get_segment_t0(ctx, i), whisper_full_get_segment_t1(ctx, i));
    }
    whisper_free(ctx);
}

// Tokenizes a short prompt, decodes it, then repeatedly picks the most likely token and feeds it
// back. Greedy choice makes the result repeatable, so the text can be compared exactly.
TEST(EngineSmoke, LlamaDecodesTokensFromTheGeneratedModel)
{
    llama_backend_init();
    llama_model* model
        = llama_model_load_from_file(fixture("tiny-random-llama.gguf").c_str(), llama_model_default_params());
    ASSERT_NE(model, nullptr);
    llama_context_params cp = llama_context_default_params();
    // Ample room for the prompt, at most 64 tokens here, and the 12 generated ones.
    cp.n_ctx = 256;
    cp.n_batch = 256;
    cp.n_threads = cp.n_threads_batch = 2;
    llama_context* ctx = llama_init_from_model(model, cp);
    ASSERT_NE(ctx, nullptr);
    const llama_vocab* vocab = llama_model_get_vocab(model);

    const std::string prompt = "count 0";
    std::vector<llama_token> tokens(64);
    const int n
        = llama_tokenize(vocab, prompt.c_str(), int(prompt.size()), tokens.data(), int(tokens.size()), true, false);
    // Also catches a buffer that is too small, for which llama_tokenize returns a negative number.
    ASSERT_GT(n, 1);
    tokens.resize(size_t(n));
    // The batch points into tokens without copying them, so the vector has to stay alive and
    // unchanged during the call.
    ASSERT_EQ(llama_decode(ctx, llama_batch_get_one(tokens.data(), n)), 0);

    llama_sampler* greedy = llama_sampler_init_greedy();
    std::string text;
    // Twelve steps go beyond the digit 9, so the model must also wrap around: 1 to 9, then 0, 1,
    // 2.
    for (int i = 0; i < 12; ++i) {
        // Index -1 reads the output of the last decoded token, which is why every sampled token is
        // decoded before the next one is picked.
        llama_token t = llama_sampler_sample(greedy, ctx, -1);
        char piece[16];
        const int len = llama_token_to_piece(vocab, t, piece, sizeof piece, 0, false);
        ASSERT_GE(len, 0);
        // The piece is not terminated by a NUL, so its length has to be passed along.
        text.append(piece, size_t(len));
        ASSERT_EQ(llama_decode(ctx, llama_batch_get_one(&t, 1)), 0);
    }
    // The generated model counts on from the last digit of the prompt.
    EXPECT_EQ(text, "123456789012");
    llama_sampler_free(greedy);
    // The context uses the model and must be freed before it.
    llama_free(ctx);
    llama_model_free(model);
    llama_backend_free();
}

struct Ort {
    // Asks for version 21 at most, even when built with newer headers. A library that does not
    // support the requested version returns null, so api has to be checked before check() is used.
    const OrtApi* api = OrtGetApiBase()->GetApi(std::min(ORT_API_VERSION, 21));
    // A null status means success. An error is recorded and its status released, but the test goes
    // on, so callers still have to check the pointers they need.
    void check(OrtStatus* s)
    {
        if (s) {
            ADD_FAILURE() << api->GetErrorMessage(s);
            api->ReleaseStatus(s);
        }
    }
};

TEST(EngineSmoke, SileroFindsSpeechAndPausesOfTheDialogue)
{
    const std::vector<float> samples = readWavSamples(QString::fromStdString(fixture("speech_dialogue.wav")));
    ASSERT_GT(samples.size(), 16000u * 10);
    Ort ort;
    ASSERT_NE(ort.api, nullptr);
    const OrtApi& api = *ort.api;
    OrtEnv* env = nullptr;
    ort.check(api.CreateEnv(ORT_LOGGING_LEVEL_WARNING, "smoke", &env));
    OrtSessionOptions* opts = nullptr;
    ort.check(api.CreateSessionOptions(&opts));
    ort.check(api.SetIntraOpNumThreads(opts, 1));
    ort.check(api.SetSessionGraphOptimizationLevel(opts, ORT_ENABLE_ALL));
    OrtSession* session = nullptr;
    ort.check(api.CreateSession(env, SAYLOFT_SILERO_MODEL, opts, &session));
    ASSERT_NE(session, nullptr);
    OrtMemoryInfo* mem = nullptr;
    ort.check(api.CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &mem));

    // 512 samples are 32 ms at 16 kHz.
    constexpr size_t kWindow = 512;
    // The model's memory between windows. It starts at zero and is replaced after each run, so the
    // windows must be processed in order.
    std::vector<float> state(2 * 1 * 128, 0.0f);
    int64_t sr = 16000;
    std::vector<float> probs;
    // A rest shorter than a window is left out: 1100 samples give the windows at 0 and 512.
    for (size_t off = 0; off + kWindow <= samples.size(); off += kWindow) {
        // The tensor uses this memory directly instead of copying it, so the vector has to live
        // until the run is over.
        std::vector<float> window(samples.begin() + off, samples.begin() + off + kWindow);
        const int64_t inShape[] = {1, int64_t(kWindow)};
        const int64_t stateShape[] = {2, 1, 128};
        OrtValue *in = nullptr, *st = nullptr, *rate = nullptr;
        ort.check(api.CreateTensorWithDataAsOrtValue(mem, window.data(), window.size() * 4, inShape, 2,
                                                     ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &in));
        ort.check(api.CreateTensorWithDataAsOrtValue(mem, state.data(), state.size() * 4, stateShape, 3,
                                                     ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &st));
        // A null shape with zero dimensions makes the sample rate a scalar.
        ort.check(api.CreateTensorWithDataAsOrtValue(mem, &sr, sizeof sr, nullptr, 0,
                                                     ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64, &rate));
        const char* inNames[] = {"input", "state", "sr"};
        const char* outNames[] = {"output", "stateN"};
        const OrtValue* inputs[] = {in, st, rate};
        OrtValue* outputs[2] = {nullptr, nullptr};
        ort.check(api.Run(session, nullptr, inNames, inputs, 3, outNames, 2, outputs));
        ASSERT_NE(outputs[0], nullptr);
        float* p = nullptr;
        float* s = nullptr;
        ort.check(api.GetTensorMutableData(outputs[0], reinterpret_cast<void**>(&p)));
        ort.check(api.GetTensorMutableData(outputs[1], reinterpret_cast<void**>(&s)));
        probs.push_back(p[0]);
        // The data belongs to the output value, so it must be copied before the values are
        // released below.
        std::memcpy(state.data(), s, state.size() * 4);
        for (OrtValue* v : {in, st, rate, outputs[0], outputs[1]})
            api.ReleaseValue(v);
    }

    // Speech windows, and the silent stretches between speech of at least 0.7 s.
    const double windowSeconds = double(kWindow) / 16000.0;
    size_t speech = 0;
    std::vector<double> gaps;
    int lastSpeech = -1;
    for (size_t i = 0; i < probs.size(); ++i) {
        if (probs[i] < 0.5f)
            continue;
        ++speech;
        // Counts the windows strictly between two speech windows. With speech at 10 and 33 there
        // are 22, or 0.704 s, which counts; 21 would be 0.672 s and would not. Silence before the
        // first or after the last speech is never added.
        if (lastSpeech >= 0 && (int(i) - lastSpeech - 1) * windowSeconds >= 0.7)
            gaps.push_back((int(i) - lastSpeech - 1) * windowSeconds);
        lastSpeech = int(i);
    }
    const double speechSeconds = speech * windowSeconds;
    const double total = probs.size() * windowSeconds;
    // Together these bounds rule out a model that calls nearly everything speech or nearly
    // everything silence.
    EXPECT_GT(speechSeconds, total * 0.5) << "speech " << speechSeconds << " of " << total;
    EXPECT_LT(speechSeconds, total - 2.5);
    // The recording must give three pauses, each at least 0.7 s and less than 1.6 s long.
    EXPECT_EQ(gaps.size(), 3u);
    for (double g : gaps)
        EXPECT_LT(g, 1.6);

    api.ReleaseMemoryInfo(mem);
    api.ReleaseSession(session);
    api.ReleaseSessionOptions(opts);
    // The environment goes last, because the session was created from it.
    api.ReleaseEnv(env);
}

} // namespace
