#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engines/Utf8HoldBack.h"
#include "llama.h"

// A prompt format: how a system prompt, the input and the start of the answer are wrapped.
struct Template {
    using Pair = std::pair<QString, QString>;
    Pair system;
    Pair user;
    Pair bot;
    std::optional<QString> systemPrompt;
    std::optional<QString> stopSequence;
    QString prefix;
    bool shouldDropLast = false;

    QString renderPrompt(const QString& input) const;

    static Template llamaChat(const std::optional<QString>& systemPrompt);
    static Template mistralInstruct();
    static Template alpacaInstruction();
};

// Finds a stop sequence in a stream of byte pieces without ever letting it through.
// feed() returns whether to go on and appends to out what may be shown now; bytes that
// could begin the stop sequence are held until the next piece settles them.
class StopSequenceMatcher {
public:
    explicit StopSequenceMatcher(QByteArray stop = {})
        : stop_(std::move(stop))
    {
    }
    bool feed(const QByteArray& piece, QByteArray& out);
    void reset()
    {
        matched_ = 0;
        held_.clear();
    }
    const QByteArray& stopSequence() const { return stop_; }

private:
    QByteArray stop_;
    qsizetype matched_ = 0;
    QByteArray held_;
};

class LoftLLMError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A llama.cpp driver with top-k, top-p and temperature sampling: renders the input
// through a template, cuts long inputs into chunks that fit the context, shifts the
// key-value cache when the context is full, and streams the answer piece by piece.
// Generation on every instance is serialised on one process-wide lock.
class LoftLLM : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString output READ output NOTIFY outputChanged)
public:
    struct Options {
        std::optional<QString> path;
        std::optional<Template> promptTemplate;
        llama_model* model = nullptr; // taken over; loaded from path when null
        std::optional<QString> stopSequence;
        std::optional<uint32_t> seed; // random when absent
        int32_t topK = 40;
        float topP = 0.95f;
        float temp = 0.8f;
        int32_t maxTokenCount = 2048;
        int32_t nKeep = 24;
    };
    struct Changes {
        std::optional<QString> path;
        std::optional<Template> promptTemplate;
        llama_model* model = nullptr;
        std::optional<QString> stopSequence;
        std::optional<uint32_t> seed;
        std::optional<int32_t> topK;
        std::optional<float> topP;
        std::optional<float> temp;
        std::optional<int32_t> maxTokenCount;
        std::optional<int32_t> nKeep;
    };

    // Throws LoftLLMError "Failed to load model from path: <path>" or when no context can be made.
    explicit LoftLLM(Options options, QObject* parent = nullptr);
    ~LoftLLM() override;

    void reconfigure(const Changes& changes);
    void reset();

    using Yield = std::function<void(const QString& piece)>;
    // The whole answer, chunk by chunk: onToken(text of the current chunk so far, piece),
    // then onComplete(all chunks' texts joined). Blocks the calling thread.
    void generate(const QString& input, const std::function<void(const QString&, const QString&)>& onToken,
                  const std::function<void(const QString&)>& onComplete);
    // The answer to one chunk.
    void streamCompletion(const QString& input, const Yield& yield);
    // The answer to the history joined without separator.
    void respond(const QStringList& history, const Yield& yield);

    QStringList splitIntoChunks(const QString& input);
    std::vector<llama_token> tokenize(const QString& text);
    QString detokenize(const std::vector<llama_token>& tokens);
    QString decodeToken(llama_token token);
    bool prepareContext(const QString& input);
    // Samples the next token and evaluates it; false after a failed evaluation.
    std::optional<llama_token> predictNextToken();
    bool emitToken(llama_token token, const Yield& yield, QString* decoded = nullptr);

    static llama_context_params contextParameters(const llama_model* model, int32_t tokenCount);
    static llama_model* loadModelFile(const QString& path);

    QString output() const { return output_; }
    int32_t maxTokenCount() const { return maxTokenCount_; }
    int32_t contextSize() const { return int32_t(params_.n_ctx); }
    int32_t currentCount() const { return currentCount_; }
    int32_t nKeep() const { return nKeep_; }
    uint32_t seed() const { return seed_; }
    const std::optional<Template>& promptTemplate() const { return template_; }
    QByteArray stopSequence() const { return matcher_.stopSequence(); }
    // Context shifts made since construction (for diagnostics).
    int contextShifts() const { return contextShifts_; }

    std::function<QString(const QString&)> preprocess;
    std::function<void(const QString&)> postprocess;
    std::function<void()> update;

signals:
    void outputChanged();

private:
    void setTemplate(const std::optional<Template>& t);
    void setStopSequence(const std::optional<QString>& stop);
    void makeContext();
    void freeContext();
    void makeBatch();
    void makeSampler();
    void runChunk(const QString& input, const Yield& yield);

    llama_model* model_ = nullptr;
    std::optional<Template> template_;
    int32_t topK_;
    float topP_;
    float temp_;
    uint32_t seed_;
    QByteArray path_;
    QString output_;
    llama_context* context_ = nullptr;
    llama_sampler* sampler_ = nullptr;
    std::optional<llama_batch> batch_;
    int32_t maxTokenCount_ = 0;
    int32_t totalTokenCount_ = 0;
    llama_token newlineToken_ = -1;
    StopSequenceMatcher matcher_;
    int32_t nKeep_;
    llama_context_params params_{};
    int32_t currentCount_ = 0;
    Utf8HoldBack multibyteCharacter_;
    int contextShifts_ = 0;
};
