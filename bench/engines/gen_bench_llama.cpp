// Writes a random-weight llama-architecture GGUF large enough that decoding is bound by memory
// bandwidth (about 600 MB of half-precision weights, far beyond any cache), for the thread
// sweep of bench_local_engines.
//   gen_bench_llama OUTPUT
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ggml.h"
#include "gguf.h"

namespace {
// Builds a complete llama model in memory and writes it as one GGUF file. The shape constants feed
// both the metadata and the tensor sizes, so the two agree as long as both use them. main fills a
// small byte-level vocabulary, records the metadata, then creates each tensor in one ggml arena,
// fills it and registers it with the GGUF context. The tensor data stays in that arena until the
// file is written, so the arena is freed last.
constexpr int kEmbd = 2048;
constexpr int kFf = 5632;
constexpr int kLayers = 6;
constexpr int kHeads = 16;
constexpr int kCtxTrain = 4096;
constexpr int kUnk = 0, kBos = 1, kEos = 2, kByte0 = 3;
// Three special tokens, 256 byte tokens and one more: ids 0 to 259, 260 in all.
constexpr int kVocab = kByte0 + 256 + 1;

// A cheap uniform generator: the weights only have to be numbers.
struct Lcg {
    // The fixed start state makes each run produce the same weights, given the same order of
    // tensors.
    uint64_t state = 0x9e3779b97f4a7c15ull;
    float next()
    {
        // Unsigned arithmetic wraps modulo 2^64, which serves as the generator's modulus.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The top 24 bits fit a float exactly; dividing by 2^24 gives [0, 1), which is shifted and
        // scaled to [-0.02, 0.02).
        return (float((state >> 40) & 0xffffff) / float(0x1000000) - 0.5f) * 0.04f;
    }
};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    // The three tables run in parallel, indexed by token id; entries not set below keep score 0
    // and type 1.
    std::vector<std::string> tokens(kVocab);
    std::vector<float> scores(kVocab, 0.0f);
    std::vector<int32_t> types(kVocab, 1);
    tokens[kUnk] = "<unk>";
    types[kUnk] = 2;
    tokens[kBos] = "<s>";
    types[kBos] = 3;
    tokens[kEos] = "</s>";
    types[kEos] = 3;
    for (int b = 0; b < 256; ++b) {
        char buf[8];
        // Byte 10 becomes "<0x0A>" at id 13; six characters and the terminator fit the buffer.
        std::snprintf(buf, sizeof buf, "<0x%02X>", b);
        tokens[kByte0 + b] = buf;
        types[kByte0 + b] = 6;
    }
    tokens[kByte0 + 256] = "\xE2\x96\x81";

    lm_ggml_init_params ip{};
    // The six layers hold about 308 million half-precision weights, some 588 MiB; the embedding,
    // output and norm tensors add about 3 MiB, so 800 MiB leaves room. Larger shape constants need
    // a larger arena.
    ip.mem_size = size_t(800) << 20;
    ip.mem_buffer = nullptr;
    // Tensors must get real storage here, since add writes through t->data.
    ip.no_alloc = false;
    lm_ggml_context* ctx = lm_ggml_init(ip);
    lm_gguf_context* g = lm_gguf_init_empty();
    lm_gguf_set_val_str(g, "general.architecture", "llama");
    lm_gguf_set_val_str(g, "general.name", "bench-random-llama");
    lm_gguf_set_val_u32(g, "general.file_type", 1);
    lm_gguf_set_val_u32(g, "llama.context_length", kCtxTrain);
    lm_gguf_set_val_u32(g, "llama.embedding_length", kEmbd);
    lm_gguf_set_val_u32(g, "llama.block_count", kLayers);
    lm_gguf_set_val_u32(g, "llama.feed_forward_length", kFf);
    lm_gguf_set_val_u32(g, "llama.attention.head_count", kHeads);
    lm_gguf_set_val_u32(g, "llama.attention.head_count_kv", kHeads);
    // The size of one head: 2048 / 16 = 128.
    lm_gguf_set_val_u32(g, "llama.rope.dimension_count", kEmbd / kHeads);
    lm_gguf_set_val_f32(g, "llama.attention.layer_norm_rms_epsilon", 1e-5f);
    lm_gguf_set_val_u32(g, "llama.vocab_size", kVocab);
    lm_gguf_set_val_str(g, "tokenizer.ggml.model", "llama");
    std::vector<const char*> tokenPtrs;
    // These pointers borrow from tokens, which must stay unchanged until the array is set.
    for (const auto& t : tokens)
        tokenPtrs.push_back(t.c_str());
    lm_gguf_set_arr_str(g, "tokenizer.ggml.tokens", tokenPtrs.data(), tokenPtrs.size());
    lm_gguf_set_arr_data(g, "tokenizer.ggml.scores", LM_GGUF_TYPE_FLOAT32, scores.data(), scores.size());
    lm_gguf_set_arr_data(g, "tokenizer.ggml.token_type", LM_GGUF_TYPE_INT32, types.data(), types.size());
    lm_gguf_set_val_u32(g, "tokenizer.ggml.bos_token_id", kBos);
    lm_gguf_set_val_u32(g, "tokenizer.ggml.eos_token_id", kEos);
    lm_gguf_set_val_u32(g, "tokenizer.ggml.unknown_token_id", kUnk);
    lm_gguf_set_val_bool(g, "tokenizer.ggml.add_bos_token", true);
    lm_gguf_set_val_bool(g, "tokenizer.ggml.add_eos_token", false);

    Lcg rng;
    auto add = [&](const std::string& name, int64_t ne0, int64_t ne1, bool half) {
        // A second dimension of 0 asks for a vector, stored in full precision whatever half says
        // and filled with ones; matrices get random values.
        lm_ggml_tensor* t = ne1 == 0 ? lm_ggml_new_tensor_1d(ctx, LM_GGML_TYPE_F32, ne0)
                                     : lm_ggml_new_tensor_2d(ctx, half ? LM_GGML_TYPE_F16 : LM_GGML_TYPE_F32, ne0, ne1);
        lm_ggml_set_name(t, name.c_str());
        const int64_t n = lm_ggml_nelements(t);
        if (ne1 == 0) {
            float* data = static_cast<float*>(t->data);
            for (int64_t i = 0; i < n; ++i)
                data[i] = 1.0f;
        } else if (half) {
            auto* data = static_cast<lm_ggml_fp16_t*>(t->data);
            for (int64_t i = 0; i < n; ++i)
                data[i] = lm_ggml_fp32_to_fp16(rng.next());
        } else {
            float* data = static_cast<float*>(t->data);
            for (int64_t i = 0; i < n; ++i)
                data[i] = rng.next();
        }
        lm_gguf_add_tensor(g, t);
    };
    add("token_embd.weight", kEmbd, kVocab, false);
    add("output_norm.weight", kEmbd, 0, false);
    add("output.weight", kEmbd, kVocab, true);
    for (int l = 0; l < kLayers; ++l) {
        const std::string p = "blk." + std::to_string(l) + ".";
        add(p + "attn_norm.weight", kEmbd, 0, false);
        add(p + "attn_q.weight", kEmbd, kEmbd, true);
        add(p + "attn_k.weight", kEmbd, kEmbd, true);
        add(p + "attn_v.weight", kEmbd, kEmbd, true);
        add(p + "attn_output.weight", kEmbd, kEmbd, true);
        add(p + "ffn_norm.weight", kEmbd, 0, false);
        add(p + "ffn_gate.weight", kEmbd, kFf, true);
        add(p + "ffn_up.weight", kEmbd, kFf, true);
        // The first dimension is the input width, so this matrix swaps the sizes of the two above
        // to lead back to kEmbd.
        add(p + "ffn_down.weight", kFf, kEmbd, true);
    }
    // Written under a temporary name and renamed only on success, so a failed write leaves an
    // existing OUTPUT untouched.
    const std::string tmp = out + ".part";
    // False writes the tensor data along with the metadata.
    const bool ok = lm_gguf_write_to_file(g, tmp.c_str(), false);
    lm_gguf_free(g);
    lm_ggml_free(ctx);
    if (!ok || std::rename(tmp.c_str(), out.c_str()) != 0) {
        std::fprintf(stderr, "could not write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
