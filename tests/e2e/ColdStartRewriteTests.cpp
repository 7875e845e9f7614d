// The first rewrite of a freshly started program, through a custom cloud language model
// whose key is in the session's keychain: the key is read after the start, and the
// request must wait for it. The keychain answers one question at a time, so the key of
// a model listed after many others arrives seconds after the start.

#include "FakeChatPeer.h"
#include "ProgramSession.h"

#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QUuid>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::testDataPath;
using testsupport::waitFor;

namespace {

constexpr int kModelsBefore = 300;

// The APIKey field of a stored model file; nullopt while it cannot be read.
std::optional<QString> storedKeyField(const ProgramSession& session, const QString& relativePath)
{
    QFile file(QDir(session.appFolderPath()).filePath(relativePath));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return std::nullopt;
    return doc.object().value(QStringLiteral("APIKey")).toString();
}

} // namespace

TEST(ColdStartRewrite, TheFirstRewriteAfterAStartCarriesTheKeyFromTheKeychain)
{
    FakeHttpServer chat;
    chat.route("POST", kChatPath, chatAnswer());
    const QString modelID = QStringLiteral("zz-e2e-peer-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString key = QStringLiteral("sk-cold-start-") + QUuid::createUuid().toString(QUuid::Id128);
    ProgramSession session(
        {{QStringLiteral("openAIHost"), chat.baseURL()}, {QStringLiteral("activeModeKey"), QStringLiteral("rewrite")}});
    ASSERT_TRUE(session.isValid());
    ASSERT_TRUE(session.writeMode(QStringLiteral("rewrite"), QStringLiteral("Rewrite"),
                                  {{"languageModelEnabled", true},
                                   {"languageModelID", modelID},
                                   {"prompt", "Rewrite the text as a short note."}}));
    const QString modelFile = QStringLiteral("models/%1.json").arg(modelID);
    // A custom OpenAI language model's file, as the program writes it.
    const auto modelConfig = [](const QString& id, const QString& apiKey) {
        return QJsonDocument(QJsonObject{{"APIKey", apiKey},
                                         {"id", id},
                                         {"modelID", "gpt-4o-mini"},
                                         {"name", id},
                                         {"providerID", "openai"}})
            .toJson();
    };
    ASSERT_TRUE(session.writeAppFile(modelFile, modelConfig(modelID, key)));
    // Models without a key, listed first: each is a question to the keychain before ours.
    for (int i = 0; i < kModelsBefore; ++i) {
        const QString id = QStringLiteral("a-unkeyed-%1").arg(i, 4, 10, QLatin1Char('0'));
        ASSERT_TRUE(session.writeAppFile(QStringLiteral("models/%1.json").arg(id), modelConfig(id, {})));
    }

    // A first run moves the key from the model's file into the keychain, as it keeps every
    // custom model's key.
    QProcess* first = session.start({});
    ASSERT_TRUE(session.waitForInstanceSocket()) << session.logs().toStdString();
    ASSERT_TRUE(waitFor([&] { return storedKeyField(session, modelFile) == QString(); }, 20s))
        << "the key stayed in the file\n"
        << session.logs().toStdString();
    ProgramSession::stop(first);
    ASSERT_EQ(chat.count("POST", kChatPath), 0);

    // A cold start with a file: the dictation's plan is made before the keychain answers.
    session.start({testDataPath("speech_one_voice.wav")});
    ASSERT_TRUE(waitFor([&] { return chat.count("POST", kChatPath) > 0 || !session.finishedRecordings().isEmpty(); },
                        kRecognitionBound))
        << session.logs().toStdString();
    ASSERT_GT(chat.count("POST", kChatPath), 0) << "the transcript was never sent for its rewrite\n"
                                                << session.logs().toStdString();
    for (const FakeHttpServer::Request& request : chat.requests())
        if (request.path == kChatPath) {
            EXPECT_EQ(request.headers.value("authorization").toStdString(), ("Bearer " + key).toStdString());
            break;
        }
    ASSERT_TRUE(waitFor([&] { return !session.finishedRecordings().isEmpty(); }, kRecognitionBound))
        << session.logs().toStdString();
    EXPECT_EQ(session.metadata(session.finishedRecordings().first())->value("llmResult").toString().toStdString(),
              kRewritten.toStdString());
}
