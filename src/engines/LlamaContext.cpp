/*
 * Runs a llama.cpp model on a prompt and gives the answer piece by piece, taking the likeliest
 * token each time. startCompletion() evaluates the prompt and leaves the scores of its last token
 * ready; each completionStep() picks a token from those scores and evaluates it to prepare the
 * next step. clear() has to run between two completions, because positions start again at 0. The
 * batch, counters and held-back bytes are shared by these calls and guarded by one mutex, which is
 * not recursive.
 */
#include "engines/LlamaContext.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/FreedMemory.h"
#include "core/Logging.h"
#include "engines/EngineThreads.h"

namespace {

// Counts what a reader sees as characters: "e" followed by a combining accent is two QChars but
// counts as 1. The finder returns -1 past the last boundary, which ends the loop; empty text gives
// 0.
int32_t characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int32_t n = 0;
    while (finder.toNextBoundary() > 0)
        ++n;
    return n;
}

} // namespace

// Takes ownership of both pointers; the destructor frees them.
LlamaContext::LlamaContext(llama_model* model, llama_context* context)
    : model_(model)
    , context_(context)
{
    // A starting size only: startCompletion() reallocates the batch to suit its prompt. Until then
    // it also caps the prompt length in benchmark().
    resetBatch(512);
    greedy_ = llama_sampler_init_greedy();
}

LlamaContext::~LlamaContext()
{
    // The context refers to the model, so it is freed first, and the backend goes last.
    llama_sampler_free(greedy_);
    llama_batch_free(batch_);
    llama_free(context_);
    llama_model_free(model_);
    llama_backend_free();
    returnFreedMemory();
}

std::unique_ptr<LlamaContext> LlamaContext::createContext(const QString& path)
{
    llama_backend_init();
    const QByteArray file = path.toUtf8();
    llama_model* model = llama_model_load_from_file(file.constData(), llama_model_default_params());
    if (!model) {
        qCCritical(lcEngines).noquote() << QStringLiteral("Could not load model at %1").arg(path);
        throw LlamaError(LlamaError::Kind::couldNotInitializeContext);
    }
    const int threads = EngineThreads::llamaThreads();
    qCInfo(lcEngines).noquote() << QStringLiteral("Using %1 threads").arg(threads);

    llama_context_params params = llama_context_default_params();
    params.n_ctx = contextSize;
    params.n_batch = batchSize;
    params.n_threads = threads;
    params.n_threads_batch = threads;
    llama_context* context = llama_init_from_model(model, params);
    if (!context) {
        qCCritical(lcEngines).noquote() << QStringLiteral("Could not load context!");
        // No LlamaContext owns the model yet, so it has to be freed by hand before the throw.
        llama_model_free(model);
        throw LlamaError(LlamaError::Kind::couldNotInitializeContext);
    }
    // std::make_unique cannot reach the private constructor, hence the plain new.
    return std::unique_ptr<LlamaContext>(new LlamaContext(model, context));
}

void LlamaContext::resetBatch(int32_t capacity)
{
    // Capacity 0 means no batch was ever allocated, so there is nothing to free.
    if (batchCapacity_ > 0)
        llama_batch_free(batch_);
    // The 0 asks for token ids instead of embeddings; the 1 allows one sequence id per token.
    batch_ = llama_batch_init(capacity, 0, 1);
    batchCapacity_ = capacity;
}

// Does not check the capacity: callers must keep n_tokens below batchCapacity_, or the writes run
// past the arrays.
void LlamaContext::addToBatch(llama_token token, llama_pos pos, llama_seq_id seq, bool logits)
{
    const int32_t i = batch_.n_tokens;
    batch_.token[i] = token;
    batch_.pos[i] = pos;
    batch_.n_seq_id[i] = 1;
    batch_.seq_id[i][0] = seq;
    batch_.logits[i] = logits;
    batch_.n_tokens = i + 1;
}

std::vector<llama_token> LlamaContext::tokenize(const QString& text, bool addBOS)
{
    const QByteArray utf8 = text.toUtf8();
    const llama_vocab* vocab = llama_model_get_vocab(model_);
    // Room for one token per byte, the optional BOS and one spare: "hi" with BOS gets 4 slots. A
    // negative result is the needed count negated, which sizes the second attempt.
    std::vector<llama_token> ids(size_t(utf8.size()) + (addBOS ? 1 : 0) + 1);
    int32_t n
        = llama_tokenize(vocab, utf8.constData(), int32_t(utf8.size()), ids.data(), int32_t(ids.size()), addBOS, false);
    if (n < 0) { // more tokens than bytes (possible with some vocabularies)
        ids.resize(size_t(-n));
        n = llama_tokenize(vocab, utf8.constData(), int32_t(utf8.size()), ids.data(), int32_t(ids.size()), addBOS,
                           false);
    }
    ids.resize(size_t(std::max(n, 0)));
    return ids;
}

QByteArray LlamaContext::tokenPiece(llama_token token)
{
    const llama_vocab* vocab = llama_model_get_vocab(model_);
    char small[8] = {};
    // A negative result is the needed size negated, so longer pieces get a second call with an
    // exact buffer. The bytes may end in the middle of a UTF-8 character, which is why they are
    // returned undecoded.
    const int32_t r = llama_token_to_piece(vocab, token, small, sizeof small, 0, false);
    if (r >= 0)
        return QByteArray(small, r);
    QByteArray big(-r, '\0');
    const int32_t r2 = llama_token_to_piece(vocab, token, big.data(), int32_t(big.size()), 0, false);
    big.truncate(std::max(r2, 0));
    return big;
}

void LlamaContext::startCompletion(const QString& text)
{
    std::lock_guard lock(mutex_);
    // The processors other work leaves free may have changed since the context was made.
    const int threads = EngineThreads::llamaThreads();
    llama_set_n_threads(context_, threads, threads);
    tokens_list_ = tokenize(text, true);
    pending_.clear();
    const int32_t nTokens = int32_t(tokens_list_.size());
    const int32_t nCtx = int32_t(llama_n_ctx(context_));

    // The limit grows with the prompt: 200 characters in 50 tokens give 1000 + 50 = 1050, and 3000
    // characters in 800 tokens give 3800. With 4000 characters in 1000 tokens the sum is 5000, cut
    // to a context of 4096.
    n_len_ = std::max(minBufferSize, characterCount(text)) + nTokens;
    if (n_len_ > nCtx) {
        qCWarning(lcEngines).noquote() << QStringLiteral(
            "The answer is capped: the prompt and the answer need more than the context holds");
        n_len_ = nCtx; // generation stops when the context is full
    }
    n_cur_ = 0;
    ended_ = false;
    if (nTokens == 0 || nTokens >= nCtx) {
        qCCritical(lcEngines).noquote()
            << QStringLiteral("Prompt of %1 tokens leaves no room for an answer in a context of %2 tokens")
                   .arg(nTokens)
                   .arg(nCtx);
        // A zero limit tells the caller that the prompt was refused, and the empty batch makes
        // completionStep() stop early.
        n_len_ = 0;
        batch_.n_tokens = 0;
        return;
    }

    // At least 1, so that the loop below moves on. With a batch size of 2048, 3000 tokens are
    // evaluated as 0–2047 and 2048–2999.
    const int32_t slice = std::max<int32_t>(1, int32_t(llama_n_batch(context_)));
    resetBatch(std::min(nTokens, slice));
    for (int32_t start = 0; start < nTokens; start += slice) {
        batch_.n_tokens = 0;
        const int32_t end = std::min(nTokens, start + slice);
        for (int32_t i = start; i < end; ++i)
            addToBatch(tokens_list_[size_t(i)], i, 0, false);
        // Scores are needed only after the whole prompt, so just its last token asks for them.
        if (end == nTokens)
            batch_.logits[batch_.n_tokens - 1] = true;
        if (llama_decode(context_, batch_) != 0) {
            qCCritical(lcEngines).noquote() << QStringLiteral("llama_decode() failed");
            n_cur_ = start;
            endCompletion();
            return;
        }
    }
    n_cur_ = nTokens;
}

QString LlamaContext::completionStep()
{
    std::lock_guard lock(mutex_);
    if (ended_ || n_cur_ >= n_len_ || batch_.n_tokens == 0)
        return pending_.flush();
    // The last token in the batch is the one that asked for scores, both after the prompt and
    // after an earlier step.
    const float* logits = llama_get_logits_ith(context_, batch_.n_tokens - 1);
    if (!logits) {
        qCCritical(lcEngines).noquote() << QStringLiteral("No logits for the last evaluated token");
        endCompletion();
        return pending_.flush();
    }
    const llama_vocab* vocab = llama_model_get_vocab(model_);
    const int32_t nVocab = llama_vocab_n_tokens(vocab);
    std::vector<llama_token_data> candidates(static_cast<size_t>(nVocab));
    for (int32_t id = 0; id < nVocab; ++id)
        candidates[size_t(id)] = {id, logits[id], 0.0f};
    llama_token_data_array array{candidates.data(), candidates.size(), -1, false};
    llama_sampler_apply(greedy_, &array);
    // The sampler sets selected to an index into the array, so the token id has to be read from
    // that entry.
    const llama_token token = array.data[array.selected].id;

    // The end marker is neither added to the text nor evaluated, so n_cur_ stays below n_len_.
    if (llama_vocab_is_eog(vocab, token)) {
        endCompletion();
        return pending_.flush();
    }
    const QString text = pending_.push(tokenPiece(token));
    batch_.n_tokens = 0;
    // After a 50-token prompt (positions 0–49) the first answer token goes to position 50, and
    // n_cur_ becomes 51.
    addToBatch(token, n_cur_, 0, true);
    ++n_decode_;
    ++n_cur_;
    // The text is still returned on failure, since its token was chosen from valid scores; only
    // later steps stop.
    if (llama_decode(context_, batch_) != 0) {
        qCCritical(lcEngines).noquote() << QStringLiteral("failed to evaluate llama!");
        endCompletion();
    }
    return text;
}

// Leaves n_len_, n_cur_ and ended_ as they are; startCompletion() sets them again.
void LlamaContext::clear()
{
    std::lock_guard lock(mutex_);
    tokens_list_.clear();
    pending_.clear();
    llama_memory_clear(llama_get_memory(context_), true);
}

int32_t LlamaContext::nLen() const
{
    std::lock_guard lock(mutex_);
    return n_len_;
}

int32_t LlamaContext::nCur() const
{
    std::lock_guard lock(mutex_);
    return n_cur_;
}

int32_t LlamaContext::nDecode() const
{
    std::lock_guard lock(mutex_);
    return n_decode_;
}

QString LlamaContext::modelDescription()
{
    std::lock_guard lock(mutex_);
    char buf[256] = {};
    const int32_t n = llama_model_desc(model_, buf, sizeof buf);
    // The reported length can exceed the buffer, so it is held to 255.
    return QString::fromLatin1(buf, std::clamp(n, 0, int32_t(sizeof buf) - 1));
}

int32_t LlamaContext::batchTokenCount()
{
    std::lock_guard lock(mutex_);
    return batch_.n_tokens;
}

QString LlamaContext::benchmark(int pp, int tg, int pl, int nr)
{
    // Fetched before locking, because modelDescription() takes the same mutex and would deadlock.
    // The runs below wipe the model's memory, so a completion in progress cannot continue
    // afterwards.
    const QString description = modelDescription();
    std::lock_guard lock(mutex_);
    pp = std::clamp(pp, 1, batchCapacity_);
    pl = std::clamp(pl, 1, 1); // one sequence per context
    double ppSum = 0, ppSq = 0, tgSum = 0, tgSq = 0;
    llama_memory_t mem = llama_get_memory(context_);
    for (int r = 0; r < nr; ++r) {
        batch_.n_tokens = 0;
        for (int i = 0; i < pp; ++i)
            addToBatch(0, i, 0, false);
        batch_.logits[batch_.n_tokens - 1] = true;
        llama_memory_clear(mem, true);
        const int64_t t0 = llama_time_us();
        if (llama_decode(context_, batch_) != 0)
            qCCritical(lcEngines).noquote() << QStringLiteral("llama_decode() failed during prompt");
        const int64_t t1 = llama_time_us();
        llama_memory_clear(mem, true);
        const int64_t t2 = llama_time_us();
        for (int i = 0; i < tg; ++i) {
            batch_.n_tokens = 0;
            for (int j = 0; j < pl; ++j)
                addToBatch(0, i, j, true);
            if (llama_decode(context_, batch_) != 0)
                qCCritical(lcEngines).noquote() << QStringLiteral("llama_decode() failed during text generation");
        }
        const int64_t t3 = llama_time_us();
        llama_memory_clear(mem, true);
        // Times are in microseconds: 512 tokens in 256000 µs give 2000 t/s.
        const double ppSpeed = pp / ((t1 - t0) / 1e6), tgSpeed = double(pl) * tg / ((t3 - t2) / 1e6);
        ppSum += ppSpeed;
        ppSq += ppSpeed * ppSpeed;
        tgSum += tgSpeed;
        tgSq += tgSpeed * tgSpeed;
        qCInfo(lcEngines).noquote() << QStringLiteral("pp %1 t/s, tg %2 t/s").arg(ppSpeed).arg(tgSpeed);
    }
    batch_.n_tokens = 0;
    const double ppAvg = ppSum / nr, tgAvg = tgSum / nr;
    auto deviation = [nr](double sq, double avg) {
        // Sample deviation from running sums: speeds 10 and 14 give sq 296 and avg 12, so √(296 −
        // 288) ≈ 2.83. One run gives 0, no runs NaN.
        return nr > 1 ? std::sqrt(sq / (nr - 1) - avg * avg * nr / (nr - 1)) : (nr == 1 ? 0.0 : std::nan(""));
    };
    const QString size = QString::asprintf("%.2f GiB", double(llama_model_size(model_)) / 1024.0 / 1024.0 / 1024.0);
    const QString params = QString::asprintf("%.2f B", double(llama_model_n_params(model_)) / 1e9);
    QString out
        = QStringLiteral("| model | size | params | backend | test | t/s |\n| --- | --- | --- | --- | --- | --- |\n");
    out += QStringLiteral("| %1 | %2 | %3 | CPU | pp %4 | %5 ± %6 |\n")
               .arg(description, size, params)
               .arg(pp)
               .arg(QString::asprintf("%.2f", ppAvg), QString::asprintf("%.2f", deviation(ppSq, ppAvg)));
    out += QStringLiteral("| %1 | %2 | %3 | CPU | tg %4 | %5 ± %6 |\n")
               .arg(description, size, params)
               .arg(tg)
               .arg(QString::asprintf("%.2f", tgAvg), QString::asprintf("%.2f", deviation(tgSq, tgAvg)));
    return out;
}
