/*
 * Holds the loaded language model and runs prompts on it, reporting progress through handlers. A
 * model has to be loaded or adopted before complete() can succeed. The mutex covers only the
 * stored path, context and state; loading, generation and handlers run outside it, so other
 * threads can read the state meanwhile.
 */
#include "engines/LlamaState.h"

#include <QThread>
#include <charconv>
#include <chrono>

#include "core/Logging.h"
#include "engines/ComputeThread.h"

namespace {

// A steady clock, so changes to the system time cannot distort the measured intervals.
qint64 uptimeNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The shortest text that reads back as the same double.
QString shortest(double v)
{
    // 64 is ample: the shortest round-trip form of a double needs at most 24 characters.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, r.ptr - buf);
}

} // namespace

LlamaState::LlamaState(QObject* parent)
    : QObject(parent)
{
}
LlamaState::~LlamaState() = default;

LlamaState::ModelState LlamaState::currentState() const
{
    std::lock_guard lock(mutex_);
    return currentState_;
}

void LlamaState::setCurrentState(ModelState state)
{
    {
        std::lock_guard lock(mutex_);
        if (currentState_ == state)
            return;
        currentState_ = state;
    }
    // The lock is already released, so a slot may call currentState() without deadlock. From
    // another thread the signal is queued to this object's own thread.
    if (QThread::currentThread() == thread())
        emit currentStateChanged();
    else
        QMetaObject::invokeMethod(this, &LlamaState::currentStateChanged, Qt::QueuedConnection);
}

void LlamaState::loadModel(const QString& modelPath)
{
    {
        std::lock_guard lock(mutex_);
        model_ = modelPath;
    }
    std::shared_ptr<CompletionSource> context;
    try {
        // Done without the lock because loading blocks. If it throws, the previous context stays
        // in place.
        context = LlamaContext::createContext(modelPath);
    } catch (const std::exception& e) {
        qCCritical(lcEngines).noquote()
            << QStringLiteral("Could not initialize Llama context, %1").arg(QString::fromUtf8(e.what()));
        throw LlamaError(LlamaError::Kind::couldNotInitializeContext);
    }
    std::lock_guard lock(mutex_);
    llamaContext_ = std::move(context); // a running completion keeps its own reference
}

void LlamaState::adoptContext(std::shared_ptr<CompletionSource> context, const QString& modelPath)
{
    std::lock_guard lock(mutex_);
    model_ = modelPath;
    llamaContext_ = std::move(context);
}

// Blocks until the answer ends and calls the handlers directly on the calling thread.
void LlamaState::complete(const QString& prompt, const TokenHandler& onToken, const CompleteHandler& onComplete,
                          const FailureHandler& onFailure)
{
    std::shared_ptr<CompletionSource> context;
    bool hasModel;
    {
        std::lock_guard lock(mutex_);
        // This copy keeps the context alive even if a new model is loaded during the run.
        context = llamaContext_;
        hasModel = model_.has_value();
    }
    if (!context || !hasModel) {
        const QString error = !context ? QStringLiteral("Llama context not initialized")
                                       : QStringLiteral("Language model has not been set on Llama context");
        qCCritical(lcEngines).noquote() << error;
        if (onFailure)
            onFailure(error);
        return;
    }
    setCurrentState(ModelState::processing);
    QString answer;
    int empties = 0;
    const qint64 t0 = uptimeNanoseconds();
    context->startCompletion(prompt);
    if (context->nLen() <= 0) {
        // The prompt leaves no room for an answer: a failure, not an empty answer.
        context->clear();
        if (onFailure)
            onFailure(QStringLiteral("The prompt is too long for the language model"));
        return;
    }
    const qint64 t1 = uptimeNanoseconds();
    const qint64 heat = t1 - t0;

    while (context->nCur() < context->nLen()) {
        const QString piece = context->completionStep();
        answer += piece;
        if (onToken)
            onToken(trimResult(answer), piece);
        if (piece.isEmpty()) {
            // After the end of an answer nCur stops growing, so empty pieces have to end the loop:
            // ten are tolerated and the eleventh breaks out. They are counted over the whole
            // answer, not in a row.
            if (empties < 10)
                ++empties;
            else
                break;
        }
    }
    if (onComplete)
        onComplete(trimResult(answer));
    const qint64 t2 = uptimeNanoseconds();
    const double generation = double(t2 - t1) / NS_PER_S;
    const int32_t nLen = context->nLen();
    context->clear();
    qCInfo(lcEngines).noquote() << QStringLiteral("Heat up time %1, Tok/s: %2")
                                       .arg(shortest(double(heat) / NS_PER_S), shortest(double(nLen) / generation));
}

void LlamaState::completeInBackground(const QString& prompt, TokenHandler onToken, CompleteHandler onComplete,
                                      FailureHandler onFailure)
{
    // The closure holds a plain this pointer, so the object must outlive the run. The handlers run
    // on whichever thread executes the closure.
    ComputeThread::run([this, prompt, onToken = std::move(onToken), onComplete = std::move(onComplete),
                        onFailure = std::move(onFailure)] { complete(prompt, onToken, onComplete, onFailure); });
}

// Spaces go first, then quotes at each end independently: "Hello" in quotes loses both, while Say
// "hi" loses only the last one. Spaces inside the outer quotes stay. Text made only of quotes
// becomes empty, as b stops at e.
QString LlamaState::trimResult(const QString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype b = 0, e = trimmed.size();
    auto isQuote = [](QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\''); };
    while (b < e && isQuote(trimmed.at(b)))
        ++b;
    while (e > b && isQuote(trimmed.at(e - 1)))
        --e;
    return trimmed.mid(b, e - b);
}
