#pragma once

// The chat peer's answer for the rewrite tests: an OpenAI-style stream with one answer.

#include "FakeHttpServer.h"

#include <QByteArray>
#include <QString>

namespace e2e {

inline const QByteArray kChatPath = "/v1/chat/completions";
inline const QString kRewritten = QStringLiteral("Rewritten by the peer.");

inline FakeHttpServer::Response chatAnswer()
{
    FakeHttpServer::Response r;
    r.headers = {{"Content-Type", "text/event-stream"}};
    r.body = "data: {\"id\":\"c1\",\"choices\":[{\"delta\":{\"role\":\"assistant\",\"content\":\"" + kRewritten.toUtf8()
        + "\"}}]}\n\n"
          "data: {\"id\":\"c1\",\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n"
          "data: [DONE]\n\n";
    return r;
}

} // namespace e2e
