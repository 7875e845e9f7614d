/*
 * Turns a prompt into a streamed answer with a llama.cpp model. generate() splits the input and,
 * for each chunk, calls reset() and then runChunk(), where prepareContext() evaluates the prompt
 * and a loop alternates predictNextToken() with emitToken(). These steps share the batch, the
 * key-value cache and currentCount_, the next free position, so they depend on running in that
 * order from a reset state. Each sampled token is evaluated at once, which leaves the logits that
 * the next round samples from.
 */
#include "engines/LoftLLM.h"

#include <QRegularExpression>
#include <algorithm>
#include <random>

#include "core/Logging.h"
#include "engines/EngineThreads.h"

// --- Template

QString Template::renderPrompt(const QString& input) const
{
    // For llamaChat() with system prompt "Be brief" and input "hi" the result is "[INST]
    // <<SYS>>\nBe brief\n<</SYS>>\n\nhi [/INST]". Without a system prompt the whole system pair is
    // left out.
    QString out = prefix;
    if (systemPrompt)
        out += system.first + *systemPrompt + system.second;
    out += user.first + input + user.second;
    // std::min makes the cut zero for an empty bot.first. In llamaChat() the single space is
    // dropped, so the prompt ends in "[/INST]".
    out += shouldDropLast ? bot.first.chopped(std::min<qsizetype>(1, bot.first.size())) : bot.first;
    return out;
}

Template Template::llamaChat(const std::optional<QString>& systemPrompt)
{
    return Template{{QStringLiteral("<<SYS>>\n"), QStringLiteral("\n<</SYS>>\n\n")},
                    {QString(), QStringLiteral(" [/INST]")},
                    {QStringLiteral(" "), QStringLiteral("</s><s>[INST] ")},
                    systemPrompt,
                    QStringLiteral("</s>"),
                    QStringLiteral("[INST] "),
                    true};
}

Template Template::mistralInstruct()
{
    return Template{{},
                    {QStringLiteral("[INST] "), QStringLiteral(" [/INST]")},
                    {QString(), QStringLiteral("</s> ")},
                    std::nullopt,
                    QStringLiteral("</s>"),
                    QString(),
                    false};
}

// The input "hi" renders as "### Instruction: hi ### Response:".
Template Template::alpacaInstruction()
{
    return Template{{},
                    {QStringLiteral("### Instruction: "), QStringLiteral(" ### Response:")},
                    {QString(), QStringLiteral("</s> ")},
                    std::nullopt,
                    QStringLiteral("</s>"),
                    QString(),
                    false};
}

// --- StopSequenceMatcher

bool StopSequenceMatcher::feed(const QByteArray& piece, QByteArray& out)
{
    // Without a stop sequence nothing is held back, and stop_.at() below would have no byte to
    // index.
    if (stop_.isEmpty()) {
        out += piece;
        return true;
    }
    // Bytes withheld by earlier calls. held_ also takes in bytes of this piece, so releasing held_
    // plus piece would show those twice. With stop "</s>" and "<" held, the piece "/b" matches "/"
    // and breaks at "b"; "<" + "/b" then gives "</b".
    const QByteArray heldBefore = held_;
    QByteArray collected;
    bool lastMatched = false;
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const char b = piece.at(i);
        if (b == stop_.at(matched_)) {
            held_ += b;
            lastMatched = true;
            // Whatever follows the stop sequence in the piece is dropped: "hi</s>more" gives "hi"
            // and false.
            if (++matched_ == stop_.size()) {
                // The stop sequence itself is never shown; what came before it in this piece is.
                out += collected;
                reset();
                return false;
            }
            continue;
        }
        if (matched_ > 0) {
            // A partial match broke: it was ordinary text after all.
            out += heldBefore + piece;
            reset();
            return true;
        }
        collected += b;
        lastMatched = false;
    }
    // A match still open at the end of the piece withholds only its own bytes: "hi<" lets "hi" out
    // and keeps "<".
    if (!collected.isEmpty())
        out += lastMatched ? collected : piece;
    return true;
}

// --- LoftLLM

namespace {

// Recursive because generate() holds the lock while it calls reset() and runChunk(), which take it
// again on the same thread.
std::recursive_mutex& inferenceLock()
{
    static std::recursive_mutex lock;
    return lock;
}

} // namespace

// The order matters: the model must be there before its training length can bound the parameters,
// and maxTokenCount_ must be set before makeBatch() sizes the batch from it.
LoftLLM::LoftLLM(Options o, QObject* parent)
    : QObject(parent)
    , topK_(o.topK)
    , topP_(o.topP)
    , temp_(o.temp)
    , nKeep_(o.nKeep)
{
    preprocess = [](const QString& s) { return s; };
    postprocess = [](const QString&) {}; // generated text is the caller's, never printed
    update = [] {};
    path_ = o.path.value_or(QString()).toUtf8();
    template_ = o.promptTemplate;
    if (template_)
        preprocess = [t = *template_](const QString& s) { return t.renderPrompt(s); };
    seed_ = o.seed ? *o.seed : std::random_device{}();

    llama_backend_init();
    model_ = o.model ? o.model : loadModelFile(QString::fromUtf8(path_));
    if (!model_)
        throw LoftLLMError("Failed to load model from path: " + path_.toStdString());
    params_ = contextParameters(model_, o.maxTokenCount);
    maxTokenCount_ = int32_t(params_.n_ctx);
    const llama_vocab* vocab = llama_model_get_vocab(model_);
    totalTokenCount_ = llama_vocab_n_tokens(vocab);
    newlineToken_ = llama_vocab_nl(vocab);
    setStopSequence(o.stopSequence);
    makeBatch();
    makeContext();
}

LoftLLM::~LoftLLM()
{
    // The context goes before the model it was created from.
    freeContext();
    if (batch_)
        llama_batch_free(*batch_);
    if (model_)
        llama_model_free(model_);
    llama_backend_free();
}

llama_model* LoftLLM::loadModelFile(const QString& path)
{
    const QByteArray file = path.toUtf8();
    return llama_model_load_from_file(file.constData(), llama_model_default_params());
}

llama_context_params LoftLLM::contextParameters(const llama_model* model, int32_t tokenCount)
{
    llama_context_params p = llama_context_default_params();
    // Clamps to 1 and the training length: 2048 tokens asked of a model trained on 1024 give 1024.
    // The lower bound matters because llama.cpp reads an n_ctx of 0 as "use the model's own".
    // n_batch gets the same size so that prepareContext() can evaluate a whole prompt in one
    // llama_decode call.
    const int32_t n = std::max<int32_t>(1, std::min(tokenCount, llama_model_n_ctx_train(model)));
    p.n_ctx = uint32_t(n);
    p.n_batch = uint32_t(n);
    const int threads = EngineThreads::llamaThreads();
    p.n_threads = threads;
    p.n_threads_batch = threads;
    return p;
}

void LoftLLM::setTemplate(const std::optional<Template>& t)
{
    template_ = t;
    if (t)
        preprocess = [copy = *t](const QString& s) { return copy.renderPrompt(s); };
    else
        preprocess = [](const QString& s) { return s; };
    // The stop sequence follows the template, and a template without one clears it. reconfigure()
    // therefore applies an explicit stopSequence after the template, so that it wins.
    setStopSequence(t ? t->stopSequence : std::nullopt);
}

void LoftLLM::setStopSequence(const std::optional<QString>& stop)
{
    matcher_ = StopSequenceMatcher(stop ? stop->toUtf8() : QByteArray());
}

void LoftLLM::makeBatch()
{
    if (batch_)
        llama_batch_free(*batch_);
    // Holds token ids rather than embeddings, with one sequence per token. A new batch has
    // n_tokens 0, so predictNextToken() returns nothing until prepareContext() has filled it.
    batch_ = llama_batch_init(maxTokenCount_, 0, 1);
}

void LoftLLM::makeSampler()
{
    if (sampler_)
        llama_sampler_free(sampler_);
    // The chain owns the samplers added to it and frees them with itself. They run in this order:
    // top-k and top-p narrow the candidates, the temperature reshapes their odds, and the last one
    // draws a token using seed_.
    sampler_ = llama_sampler_chain_init(llama_sampler_chain_default_params());
    llama_sampler_chain_add(sampler_, llama_sampler_init_top_k(topK_));
    llama_sampler_chain_add(sampler_, llama_sampler_init_top_p(topP_, 1));
    llama_sampler_chain_add(sampler_, llama_sampler_init_temp(temp_));
    llama_sampler_chain_add(sampler_, llama_sampler_init_dist(seed_));
}

void LoftLLM::makeContext()
{
    freeContext();
    context_ = llama_init_from_model(model_, params_);
    // At this point both context_ and sampler_ are null, so prepareContext() tries again at the
    // next prompt.
    if (!context_)
        throw LoftLLMError("Could not create a llama context");
    makeSampler();
}

void LoftLLM::freeContext()
{
    if (sampler_)
        llama_sampler_free(sampler_);
    // Nulling both pointers lets this run repeatedly and tells makeSampler() that there is no old
    // chain to free.
    sampler_ = nullptr;
    if (context_)
        llama_free(context_);
    context_ = nullptr;
}

// Absent fields keep their current value. A new template, stop sequence or nKeep needs only
// reset(), while a new model, seed, sampling value or size also rebuilds the context, the sampler
// and the batch.
void LoftLLM::reconfigure(const Changes& c)
{
    std::lock_guard lock(inferenceLock());
    bool reloadModel = false, recreate = false;
    if (c.path) {
        path_ = c.path->toUtf8();
        reloadModel = true;
    }
    if (c.promptTemplate)
        setTemplate(c.promptTemplate);
    if (c.model) {
        // Passing the current model again must not free it, since it stays in use. A different one
        // replaces the owned model, whose context has to go first.
        if (model_ && model_ != c.model) {
            freeContext();
            llama_model_free(model_);
        }
        model_ = c.model;
        recreate = true;
    }
    if (c.stopSequence)
        setStopSequence(c.stopSequence);
    if (c.seed) {
        seed_ = *c.seed;
        recreate = true;
    }
    if (c.topK)
        topK_ = *c.topK;
    if (c.topP)
        topP_ = *c.topP;
    if (c.temp)
        temp_ = *c.temp;
    if (c.topK || c.topP || c.temp)
        recreate = true; // the sampler chain carries them
    if (c.maxTokenCount) {
        params_.n_ctx = uint32_t(std::max<int32_t>(1, std::min(*c.maxTokenCount, llama_model_n_ctx_train(model_))));
        recreate = true;
    }
    if (c.nKeep)
        nKeep_ = *c.nKeep;
    if (reloadModel) {
        // The old model is released only after the new one has loaded, so a failed load leaves it
        // in use. For a moment both are in memory.
        if (llama_model* m = loadModelFile(QString::fromUtf8(path_))) {
            freeContext();
            llama_model_free(model_);
            model_ = m;
            recreate = true;
        } else {
            qCCritical(lcEngines) << "Failed to load new model";
        }
    }
    if (!recreate) {
        reset();
        return;
    }
    // Clamps again, because a model that has just been swapped in may have a shorter training
    // length than the size in use.
    params_ = contextParameters(model_, int32_t(params_.n_ctx));
    // The loop and the batch follow the context's size, so generation never runs past it.
    maxTokenCount_ = int32_t(params_.n_ctx);
    totalTokenCount_ = llama_vocab_n_tokens(llama_model_get_vocab(model_));
    newlineToken_ = llama_vocab_nl(llama_model_get_vocab(model_));
    makeContext();
    makeBatch();
    reset();
}

// Needed before every new prompt: prepareContext() numbers positions from 0, which fits only an
// empty cache. Half a character or half a stop sequence left over from one answer would otherwise
// run into the next.
void LoftLLM::reset()
{
    std::lock_guard lock(inferenceLock());
    if (context_)
        llama_memory_clear(llama_get_memory(context_), true);
    currentCount_ = 0;
    makeBatch();
    multibyteCharacter_.clear();
    matcher_.reset();
    if (!output_.isEmpty()) {
        output_.clear();
        emit outputChanged();
    }
}

std::vector<llama_token> LoftLLM::tokenize(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const llama_vocab* vocab = llama_model_get_vocab(model_);
    std::vector<llama_token> ids(size_t(utf8.size()) + 2);
    int32_t n
        = llama_tokenize(vocab, utf8.constData(), int32_t(utf8.size()), ids.data(), int32_t(ids.size()), true, false);
    // A negative result is the negated number of tokens needed: -40 means resize to 40 and call
    // again. The two flags let the vocabulary add its own start and end tokens, but keep
    // control-token text in the input as ordinary text.
    if (n < 0) {
        ids.resize(size_t(-n));
        n = llama_tokenize(vocab, utf8.constData(), int32_t(utf8.size()), ids.data(), int32_t(ids.size()), true, false);
    }
    ids.resize(size_t(std::max(n, 0)));
    return ids;
}

namespace {

// Returns raw bytes because a token may hold only part of a UTF-8 character. A piece longer than
// the small buffer makes the first call return the negated size, so -20 leads to a second call
// with 20 bytes. Control tokens give no bytes, as their rendering is switched off.
QByteArray pieceBytes(const llama_model* model, llama_token token)
{
    const llama_vocab* vocab = llama_model_get_vocab(model);
    char buf[16] = {};
    const int32_t r = llama_token_to_piece(vocab, token, buf, sizeof buf, 0, false);
    if (r >= 0)
        return QByteArray(buf, r);
    QByteArray big(-r, '\0');
    const int32_t r2 = llama_token_to_piece(vocab, token, big.data(), int32_t(big.size()), 0, false);
    big.truncate(std::max(r2, 0));
    return big;
}

} // namespace

QString LoftLLM::decodeToken(llama_token token)
{
    // The pending bytes live across calls, so tokens must arrive in order, and the result is empty
    // while a character is incomplete.
    return multibyteCharacter_.push(pieceBytes(model_, token));
}

QString LoftLLM::detokenize(const std::vector<llama_token>& tokens)
{
    // One pending buffer across the tokens, so a character split between two survives.
    Utf8HoldBack pending;
    QString out;
    for (llama_token t : tokens)
        out += pending.push(pieceBytes(model_, t));
    return out + pending.flush();
}

bool LoftLLM::prepareContext(const QString& input)
{
    if (input.isEmpty())
        return false;
    if (!context_)
        makeContext();
    const std::vector<llama_token> tokens = tokenize(input);
    currentCount_ = int32_t(tokens.size());
    // A prompt of exactly maxTokenCount_ is refused too, as the answer needs at least one free
    // position. The check also keeps the loop below within the batch's capacity.
    if (currentCount_ >= maxTokenCount_) {
        qCCritical(lcEngines).noquote() << QStringLiteral(
                                               "Initial prompt must not exceed %1. Current prompt is %2 long.")
                                               .arg(maxTokenCount_)
                                               .arg(currentCount_);
        return false;
    }
    if (tokens.empty())
        return false;
    llama_batch& b = *batch_;
    b.n_tokens = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        b.token[i] = tokens[i];
        b.pos[i] = llama_pos(i);
        b.n_seq_id[i] = 1;
        b.seq_id[i][0] = 0;
        // Asks for logits only at the last token, the index predictNextToken() samples from.
        b.logits[i] = i + 1 == tokens.size();
    }
    b.n_tokens = int32_t(tokens.size());
    if (llama_decode(context_, b) != 0) {
        qCCritical(lcEngines).noquote() << QStringLiteral("llama_decode failed");
        return false;
    }
    return true;
}

std::optional<llama_token> LoftLLM::predictNextToken()
{
    std::lock_guard lock(inferenceLock());
    llama_batch& b = *batch_;
    if (b.n_tokens == 0 || !llama_get_logits_ith(context_, b.n_tokens - 1))
        return std::nullopt;
    const llama_token token = llama_sampler_sample(sampler_, context_, b.n_tokens - 1);
    b.n_tokens = 1;
    b.token[0] = token;
    // currentCount_ is the first free position. runChunk() advances it after the token has been
    // emitted.
    b.pos[0] = currentCount_;
    b.n_seq_id[0] = 1;
    b.seq_id[0][0] = 0;
    b.logits[0] = true;
    if (llama_decode(context_, b) != 0) {
        qCCritical(lcEngines).noquote() << QStringLiteral("llama_decode failed");
        // An empty batch makes the next call return nothing instead of sampling after a failed
        // evaluation.
        b.n_tokens = 0;
        return std::nullopt;
    }
    return token;
}

bool LoftLLM::emitToken(llama_token token, const Yield& yield, QString* decoded)
{
    if (llama_vocab_is_eog(llama_model_get_vocab(model_), token))
        return false;
    // decoded gets the text before stop matching, so a piece held back as a possible stop sequence
    // does not count as empty in runChunk().
    const QString piece = decodeToken(token);
    if (decoded)
        *decoded = piece;
    if (matcher_.stopSequence().isEmpty()) {
        yield(piece);
        return true;
    }
    QByteArray out;
    const bool goOn = matcher_.feed(piece.toUtf8(), out);
    if (!out.isEmpty())
        yield(QString::fromUtf8(out));
    return goOn;
}

void LoftLLM::runChunk(const QString& input, const Yield& yield)
{
    std::lock_guard lock(inferenceLock());
    if (!prepareContext(input))
        return;
    int empties = 0;
    while (currentCount_ < maxTokenCount_) {
        const std::optional<llama_token> token = predictNextToken();
        if (!token)
            break;
        QString decoded;
        if (!emitToken(*token, yield, &decoded) || empties >= 10)
            break;
        empties = decoded.isEmpty() ? empties + 1 : std::min(empties - 1, 0);
        ++currentCount_;
        if (currentCount_ >= maxTokenCount_) {
            // Makes room by dropping the older half of what follows the first nKeep_ positions.
            // With 2048 positions and nKeep_ 24, nLeft is 2024 and nDiscard 1012: positions 24 to
            // 1035 are removed, 1036 to 2047 move down to 24 to 1035, and currentCount_ becomes
            // 1036.
            const int32_t nLeft = currentCount_ - nKeep_;
            const int32_t nDiscard = nLeft / 2;
            qCInfo(lcEngines).noquote()
                << QStringLiteral(
                       "context full, swapping: past = %1, nLeft = %2, maxTokens = %3, nKeep = %4, nDiscard = %5\n")
                       .arg(currentCount_)
                       .arg(nLeft)
                       .arg(maxTokenCount_)
                       .arg(nKeep_)
                       .arg(nDiscard);
            if (nDiscard <= 0)
                break; // nothing to free
            llama_memory_t mem = llama_get_memory(context_);
            llama_memory_seq_rm(mem, 0, nKeep_, nKeep_ + nDiscard);
            // Closes the gap, so that the next token's position directly follows the last one
            // kept.
            llama_memory_seq_add(mem, 0, nKeep_ + nDiscard, currentCount_, -nDiscard);
            currentCount_ -= nDiscard;
            ++contextShifts_;
        }
    }
}

void LoftLLM::respond(const QStringList& history, const Yield& yield)
{
    runChunk(history.join(QString()), yield);
}

void LoftLLM::streamCompletion(const QString& input, const Yield& yield)
{
    runChunk(input, yield);
}

QStringList LoftLLM::splitIntoChunks(const QString& input)
{
    // Leaves about a quarter of the context for the answer: 2048 gives a limit of 1536. The
    // rendered text is what gets measured, so the template's wrapping counts as well.
    const int32_t limit = int32_t(double(maxTokenCount_) * 0.75);
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    const QStringList words = input.split(whitespace, Qt::SkipEmptyParts);
    QStringList chunks;
    QString current;
    for (const QString& word : words) {
        const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
        if (int32_t(tokenize(preprocess(candidate)).size()) < limit) {
            current = candidate;
            continue;
        }
        chunks << preprocess(current);
        std::vector<llama_token> tokens = tokenize(current);
        // The next chunk begins with the last nKeep_ tokens of this one, so neighbouring chunks
        // overlap. A shorter text is carried over whole.
        if (int32_t(tokens.size()) > nKeep_)
            tokens.erase(tokens.begin(), tokens.end() - nKeep_);
        current = detokenize(tokens) + QLatin1Char(' ') + word;
    }
    if (!current.isEmpty())
        chunks << preprocess(current);
    return chunks;
}

void LoftLLM::generate(const QString& input, const std::function<void(const QString&, const QString&)>& onToken,
                       const std::function<void(const QString&)>& onComplete)
{
    // The handlers run under this lock, so a slow one also holds up generation in other instances.
    std::lock_guard lock(inferenceLock());
    const QStringList chunks = splitIntoChunks(input);
    QString all;
    for (const QString& chunk : chunks) {
        // The cache is emptied for each chunk, so the model knows earlier chunks only through the
        // overlap made by splitIntoChunks().
        reset();
        QString text;
        streamCompletion(chunk, [&](const QString& piece) {
            text += piece;
            if (onToken)
                onToken(text, piece);
        });
        all += text;
    }
    if (onComplete)
        onComplete(all);
}
