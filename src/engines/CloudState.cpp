/*
 * Sends a prompt to a chat model and hands the answer back piece by piece as it streams in. The
 * public complete calls settle which model is used and, for the service that signs with the
 * account key, wait until that key has been read; send then builds the body for the provider's
 * format and posts it. One StreamState is shared by the reply's two handlers: it sorts an event
 * stream from a whole JSON body, gathers the text and calls the caller's handlers. Its finished
 * flag closes the exchange, so that at most one of completion and error is reported and no chunk
 * follows.
 */
#include "engines/CloudState.h"

#include "core/CrashReporter.h"
#include "core/Logging.h"
#include "engines/ServerSentEvents.h"
#include "engines/ServiceAccount.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <memory>

namespace {

using json = nlohmann::json;

// An answer that opens with a JSON object is a whole body (such as an error object in
// either provider's shape), not an event stream.
bool looksLikeWholeBody(const QByteArray& body)
{
    // Leading white space is ignored. Event-stream lines open with a field name or a colon, so a
    // brace marks the other kind.
    return body.trimmed().startsWith('{');
}

QString textOf(const json& value)
{
    // Turns a JSON scalar into text without throwing: 42 gives "42", true gives "true", while
    // null, objects and arrays give an empty string. A delta whose content is null therefore adds
    // nothing.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    if (value.is_boolean() || value.is_number())
        return QString::fromStdString(value.dump());
    return {};
}

// The error message of an error event or body: "error" → "message", else "error" as text.
std::optional<QString> streamedError(const json& payload)
{
    if (!payload.is_object())
        return std::nullopt;
    // An event can call itself an error by its type alone, without an "error" member.
    const bool typedError = payload.contains("type") && payload["type"] == "error";
    auto error = payload.find("error");
    if (error == payload.end() && !typedError)
        return std::nullopt;
    if (error != payload.end() && error->is_object() && error->contains("message"))
        return textOf((*error)["message"]);
    if (error != payload.end() && error->is_string())
        return textOf(*error);
    // Empty but present: the caller still sees an error, only one without detail. No value at all
    // would mean that the payload is ordinary.
    return QString();
}

std::vector<ChatMessage> exampleMessages(const std::vector<ChatExample>& examples)
{
    std::vector<ChatMessage> messages;
    for (const auto& example : examples) {
        // A pair is dropped whole when either half is empty, which keeps user and assistant
        // messages alternating.
        if (example.input.isEmpty() || example.output.isEmpty())
            continue;
        messages.push_back({QStringLiteral("user"), example.input, std::nullopt});
        messages.push_back({QStringLiteral("assistant"), example.output, std::nullopt});
    }
    return messages;
}

QString modelName(const ChatModel& model)
{
    return model.modelID.value_or(model.id);
}

// The progress of one answer. It starts undecided and holds bytes back until the first one that is
// not white space; from then on it is either a plain body, collected and judged at the end, or an
// event stream, decoded as it arrives. Both reply handlers share it, so whichever sets finished
// first silences the other.
struct StreamState {
    QString accumulator;
    QString formatID;
    QString providerName;
    ServerSentEventBuffer events;
    QByteArray wholeBody; // an answer that is not an event stream (error status or error object)
    bool decided = false;
    bool plainBody = false;
    // Set before the final handler runs and never cleared.
    bool finished = false;
    CloudState::ChunkHandler onChunk;
    CloudState::CompleteHandler onComplete;
    CloudState::ErrorHandler onError;

    void fail(const ChatError& error)
    {
        if (finished)
            return;
        // Set ahead of the callback, so that a handler that leads back here, or the finished
        // signal that an abort raises, finds the exchange already closed.
        finished = true;
        qCCritical(lcEngines).noquote() << error.message;
        if (onError)
            onError(error);
    }

    QString serviceMessage(const QString& detail) const
    {
        return QStringLiteral("Error received from %1 API: %2").arg(providerName, detail);
    }

    // Appends the deltas of the payloads; false when one of them is an error event.
    bool take(const std::vector<QByteArray>& payloads, QString& delta)
    {
        for (const QByteArray& raw : payloads) {
            const json payload = parseStreamPayload(raw);
            if (auto error = streamedError(payload)) {
                // The status is 0 because the HTTP answer itself succeeded; the error came inside
                // the stream. Deltas gathered earlier in the same batch are not delivered, since
                // the callers return on false.
                fail({ChatError::Kind::service, 0, serviceMessage(*error)});
                return false;
            }
            if (!payload.is_object())
                continue;
            if (formatID == QLatin1String("anthropic")) {
                // The null default lets an event without a type compare as unequal instead of
                // throwing. Events that carry no answer text are passed over here.
                if (payload.value("type", json()) != "content_block_delta")
                    continue;
                auto d = payload.find("delta");
                if (d != payload.end() && d->is_object() && d->contains("text") && (*d)["text"].is_string())
                    delta += textOf((*d)["text"]);
            } else {
                auto choices = payload.find("choices");
                // The empty check must come before front(), which is undefined on an empty array.
                // Later choices are ignored.
                if (choices == payload.end() || !choices->is_array() || choices->empty())
                    continue;
                const json& first = choices->front();
                if (first.is_object() && first.contains("delta") && first["delta"].is_object()
                    && first["delta"].contains("content"))
                    delta += textOf(first["delta"]["content"]);
            }
        }
        return true;
    }

    void piece(const QByteArray& bytes)
    {
        if (finished)
            return;
        QByteArray input = bytes;
        if (!decided) {
            // The first byte that is not white space tells a whole JSON body from a stream.
            wholeBody += bytes;
            // Nothing can be decided on white space alone; the bytes stay in wholeBody for the
            // next call.
            if (wholeBody.trimmed().isEmpty())
                return;
            decided = true;
            plainBody = looksLikeWholeBody(wholeBody);
            // The stream gets everything held so far, not just the latest bytes: after "\n" and
            // then "data: x", the buffer is fed "\ndata: x".
            input = plainBody ? QByteArray() : wholeBody;
            if (!plainBody)
                wholeBody.clear();
        } else if (plainBody) {
            wholeBody += bytes;
        }
        if (plainBody)
            return;
        QString delta;
        // The bytes may end in the middle of an event, so the delta can be empty; onChunk is then
        // still called, with unchanged text.
        if (!take(events.feed(input), delta))
            return;
        // The handler gets the whole text so far and the new part: deltas "Hel" and "lo" give
        // ("Hel", "Hel"), then ("Hello", "lo").
        accumulator += delta;
        if (onChunk)
            onChunk(accumulator, delta);
    }

    void end()
    {
        if (finished)
            return;
        if (!decided && !wholeBody.isEmpty()) {
            // Only white space arrived.
            events.feed(wholeBody);
        }
        // A whole body under a success status is reported as an error whatever it holds, because a
        // streamed answer was asked for.
        if (plainBody) {
            const json body = parseStreamPayload(wholeBody);
            auto error = streamedError(body);
            fail({ChatError::Kind::service, 0,
                  serviceMessage(error ? *error : cloudhost::errorMessageFromBody(wholeBody, 200))});
            return;
        }
        QString delta;
        // Takes the payloads the event buffer still yields at the end of input, so that a last
        // event is not lost. Unlike in piece, an empty delta is not passed on here.
        if (!take(events.finish(), delta))
            return;
        if (!delta.isEmpty()) {
            accumulator += delta;
            if (onChunk)
                onChunk(accumulator, delta);
        }
        finished = true;
        if (onComplete)
            onComplete(accumulator);
    }
};

} // namespace

CloudState::CloudState(ChatModelSource& modeManager, ServiceAccount& account, QObject* parent)
    : QObject(parent)
    , modeManager_(modeManager)
    , account_(account)
{
}

// The order matters to the model: the prompt as a system message, then the example pairs, then the
// user's text last. Empty parts are left out rather than sent as empty messages.
ChatBody CloudState::makeOpenAIBody(const ChatModel& model, const QString& prompt,
                                    const std::vector<ChatExample>& examples, const QString& text) const
{
    ChatBody body;
    body.model = modelName(model);
    if (!prompt.isEmpty())
        body.messages.push_back({QStringLiteral("system"), prompt, std::nullopt});
    for (auto& message : exampleMessages(examples))
        body.messages.push_back(std::move(message));
    if (!text.isEmpty())
        body.messages.push_back({QStringLiteral("user"), text, std::nullopt});
    body.stream = true;
    return body;
}

ChatBody CloudState::makeAnthropicBody(const ChatModel& model, const QString& prompt,
                                       const std::vector<ChatExample>& examples, const QString& text) const
{
    // Reads the loft mode at the moment of the call; the overload below takes it from the caller,
    // who may have fixed it earlier.
    return makeAnthropicBody(model, prompt, examples, text, modeManager_.isLoftModeActive());
}

ChatBody CloudState::makeAnthropicBody(const ChatModel& model, const QString& prompt,
                                       const std::vector<ChatExample>& examples, const QString& text,
                                       bool loftMode) const
{
    ChatBody body;
    body.model = modelName(model);
    body.messages = exampleMessages(examples);
    // In loft mode the prompt goes out as the last user message, and neither text nor a system
    // prompt is sent.
    if (loftMode) {
        // The prompt already holds the user's message.
        if (!prompt.isEmpty())
            body.messages.push_back({QStringLiteral("user"), prompt, std::nullopt});
    } else {
        if (!text.isEmpty())
            body.messages.push_back({QStringLiteral("user"), text, std::nullopt});
        // This format carries the system prompt in a field of its own, not as a message.
        body.system = prompt;
    }
    body.stream = true;
    // The format requires a limit, and a longer answer is cut off there.
    body.max_tokens = 2048;
    return body;
}

QNetworkRequest CloudState::makeRequest(const ChatModel& model) const
{
    // A model without a path still gets a well-formed address, so the failure comes back as an
    // answer from the server.
    const QString path = model.completionPath.value_or(QStringLiteral("/not-found"));
    const QString scheme
        = model.provider.id == QLatin1String("ollama") ? QStringLiteral("http") : QStringLiteral("https");
    QNetworkRequest request(QUrl(cloudhost::baseAddress(model.provider.host, scheme) + path));
    HttpHeaders headers;
    const QString& provider = model.provider.id;
    // Exactly one kind of authentication is chosen; a provider that matches no branch, or has no
    // key, goes out without such a header.
    if (provider == QLatin1String("sayloft")) {
        headers = account_.serviceAuthHeaders();
    } else if (model.APIKey && bearerProviderIDs().contains(provider)) {
        headers.append({QByteArrayLiteral("Authorization"), ("Bearer " + *model.APIKey).toUtf8()});
    } else if (model.APIKey && provider == QLatin1String("anthropic")) {
        headers.append({QByteArrayLiteral("x-api-key"), model.APIKey->toUtf8()});
        headers.append({QByteArrayLiteral("anthropic-version"), QByteArrayLiteral("2023-06-01")});
    }
    cloudhost::prepare(request, headers);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return request;
}

void CloudState::complete(const QString& prompt, const std::vector<ChatExample>& examples, const QString& text,
                          ChunkHandler onChunk, CompleteHandler onComplete, ErrorHandler onError)
{
    const std::optional<ChatModel> model = modeManager_.activeLanguageModel();
    if (!model) {
        const QString message = QStringLiteral("No active mode language model");
        qCCritical(lcEngines).noquote() << message;
        reportError(message);
        // Queued, so that the caller's handler does not run before complete has returned; with
        // this object as context, the call is dropped if the object is destroyed first.
        if (onError)
            QMetaObject::invokeMethod(
                this,
                [onError, message] {
                    onError({ChatError::Kind::noModel, 0, message});
                },
                Qt::QueuedConnection);
        return;
    }
    // Model and loft mode are read once here and passed along, so a change of mode while the key
    // is awaited does not alter this request.
    complete(*model, modeManager_.isLoftModeActive(), prompt, examples, text, std::move(onChunk), std::move(onComplete),
             std::move(onError));
}

void CloudState::complete(const ChatModel& chatModel, bool loftMode, const QString& prompt,
                          const std::vector<ChatExample>& examples, const QString& text, ChunkHandler onChunk,
                          CompleteHandler onComplete, ErrorHandler onError)
{
    if (chatModel.provider.id != IntelligenceProvider::sayloft().id) {
        send(chatModel, loftMode, prompt, examples, text, std::move(onChunk), std::move(onComplete),
             std::move(onError));
        return;
    }
    // The makers' service signs with the account key, which the keychain answers after launch;
    // without one the service refuses, and nothing is sent.
    QPointer<CloudState> self(this);
    // The answer may come after this call has returned, so the arguments are captured by value and
    // the object through a guarded pointer. If the object is gone by then, none of the handlers
    // runs. The lambda is mutable so that the handlers can be moved on to send.
    account_.whenAccountKeyRead([self, chatModel, loftMode, prompt, examples, text, onChunk = std::move(onChunk),
                                 onComplete = std::move(onComplete), onError = std::move(onError)]() mutable {
        if (!self)
            return;
        if (!self->account_.hasAccountKey()) {
            const QString message = ServiceAccount::missingAccountKeyMessage();
            qCCritical(lcEngines).noquote() << message;
            if (onError)
                QMetaObject::invokeMethod(
                    self.data(),
                    [onError, message] {
                        onError({ChatError::Kind::noAccountKey, 0, message});
                    },
                    Qt::QueuedConnection);
            return;
        }
        self->send(chatModel, loftMode, prompt, examples, text, std::move(onChunk), std::move(onComplete),
                   std::move(onError));
    });
}

void CloudState::send(const ChatModel& chatModel, bool loftMode, const QString& prompt,
                      const std::vector<ChatExample>& examples, const QString& text, ChunkHandler onChunk,
                      CompleteHandler onComplete, ErrorHandler onError)
{
    const ChatModel* model = &chatModel;
    const QString formatID = model->format.id;
    // Every format id other than "anthropic" takes the second shape; loftMode reaches only the
    // first.
    const ChatBody body = formatID == QLatin1String("anthropic")
        ? makeAnthropicBody(*model, prompt, examples, text, loftMode)
        : makeOpenAIBody(*model, prompt, examples, text);

    // Both lambdas below hold this pointer, so the state and the caller's handlers live as long as
    // the reply's connections.
    auto state = std::make_shared<StreamState>();
    state->formatID = formatID;
    state->providerName = model->provider.name;
    state->onChunk = std::move(onChunk);
    state->onComplete = std::move(onComplete);
    state->onError = std::move(onError);

    QNetworkReply* reply = cloudhost::network().post(makeRequest(*model), encodeChatBody(body));
    // Ties the reply to this object instead of the network manager, so a request still running is
    // destroyed along with it.
    reply->setParent(this);
    auto httpStatus = [reply]() -> std::optional<int> {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt;
    };
    connect(reply, &QNetworkReply::readyRead, this, [reply, state, httpStatus] {
        const QByteArray bytes = reply->readAll();
        const auto status = httpStatus();
        if (status && (*status < 200 || *status > 299)) {
            state->wholeBody += bytes; // read whole at the end, never streamed as an answer
            return;
        }
        state->piece(bytes);
        // Here finished means an error event was found, so the rest is not downloaded. The abort
        // raises the finished signal, whose handler then only schedules the deletion.
        if (state->finished)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [reply, state, httpStatus] {
        // Deferred because the reply is still emitting the signal; it comes before the early
        // returns so that each path frees it.
        reply->deleteLater();
        if (state->finished)
            return;
        const auto status = httpStatus();
        const bool success = status && *status >= 200 && *status <= 299;
        // Without a status no HTTP answer arrived; with a 2xx status and an error the stream broke
        // midway, and text already given to onChunk is not followed by onComplete. A status such
        // as 500 also sets the reply's error, but belongs to the branch below, where the service's
        // own message is used.
        if (!status || (success && reply->error() != QNetworkReply::NoError)) {
            qCCritical(lcEngines).noquote() << "Failure in stream response";
            reportError(QStringLiteral("Failure in stream response"));
            state->fail(
                {ChatError::Kind::connection, 0,
                 QStringLiteral("Could not connect to %1 API: %2").arg(state->providerName, reply->errorString())});
            return;
        }
        if (!success) {
            // Adds what is still unread to the bytes gathered by readyRead, so that the JSON is
            // parsed complete.
            state->wholeBody += reply->readAll();
            state->fail({ChatError::Kind::service, *status,
                         state->serviceMessage(cloudhost::errorMessageFromBody(state->wholeBody, *status))});
            return;
        }
        // Leftover bytes must go in before end, which flushes the event buffer; if they hold an
        // error, end sees finished and does nothing.
        state->piece(reply->readAll());
        state->end();
    });
}
