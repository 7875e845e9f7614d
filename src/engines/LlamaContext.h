#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "engines/Utf8HoldBack.h"
#include "llama.h"

class LlamaError : public std::runtime_error {
public:
    enum class Kind { couldNotInitializeContext };
    explicit LlamaError(Kind k)
        : std::runtime_error("couldNotInitializeContext")
        , kind(k)
    {
    }
    Kind kind;
};

// What the local language-model state drives: one completion at a time, one piece of
// text per step. startCompletion sets nLen (the token limit, prompt included) and nCur
// (positions in use); the caller steps while nCur < nLen.
class CompletionSource {
public:
    virtual ~CompletionSource() = default;
    virtual void startCompletion(const QString& text) = 0;
    virtual QString completionStep() = 0;
    virtual void clear() = 0;
    virtual int32_t nLen() const = 0;
    virtual int32_t nCur() const = 0;
};

// Greedy decoding over one llama.cpp model, context and batch. Calls on one object are
// serialised.
class LlamaContext : public CompletionSource {
public:
    static constexpr int32_t minBufferSize = 1000;
    static constexpr uint32_t contextSize = 4096;
    static constexpr uint32_t batchSize = 2048;

    ~LlamaContext() override;
    LlamaContext(const LlamaContext&) = delete;
    LlamaContext& operator=(const LlamaContext&) = delete;

    // Loads the GGUF file and makes a context over it; blocks the calling thread.
    // Throws LlamaError when the model or the context cannot be made.
    static std::unique_ptr<LlamaContext> createContext(const QString& path);

    // Prompt of any length: evaluated in slices of the batch size. A prompt that leaves
    // no room to answer in the context is refused (nLen = nCur = 0, logged). The token
    // limit never exceeds the context.
    void startCompletion(const QString& text) override;
    // One greedy token; returns the text it completed (possibly empty). After the end of
    // the answer, the token limit or a failed evaluation, every call returns "".
    QString completionStep() override;
    void clear() override;
    int32_t nLen() const override;
    int32_t nCur() const override;
    int32_t nDecode() const;

    std::vector<llama_token> tokenize(const QString& text, bool addBOS);
    QByteArray tokenPiece(llama_token token);

    QString modelDescription();
    int32_t batchTokenCount();
    QString benchmark(int pp, int tg, int pl, int nr);

private:
    LlamaContext(llama_model* model, llama_context* context);
    void resetBatch(int32_t capacity);
    void addToBatch(llama_token token, llama_pos pos, llama_seq_id seq, bool logits);
    void endCompletion() { ended_ = true; }

    llama_model* model_;
    llama_context* context_;
    llama_batch batch_{};
    int32_t batchCapacity_ = 0;
    llama_sampler* greedy_ = nullptr;
    std::vector<llama_token> tokens_list_;
    Utf8HoldBack pending_;
    int32_t n_len_ = 64;
    int32_t n_cur_ = 0;
    int32_t n_decode_ = 0;
    bool ended_ = false; // end of answer, or a failed evaluation: every further step is empty
    mutable std::mutex mutex_;
};
