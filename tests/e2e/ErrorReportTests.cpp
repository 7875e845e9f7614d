#include "FakeHttpServer.h"
#include "ProgramSession.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace e2e;
using testsupport::testDataPath;
using testsupport::waitFor;

// With error reporting on, a failure of the running program reaches the configured endpoint:
// the voice model cannot be loaded for a file handed to the program.
TEST(ErrorReport, AFailureOfTheProgramReachesTheConfiguredEndpoint)
{
    FakeHttpServer reports;
    reports.route("POST", "/report", {});
    ProgramSession session({{QStringLiteral("errorLoggingEnabled"), true},
                            {QStringLiteral("crashReportEndpoint"), reports.baseURL() + QStringLiteral("/report")}});
    ASSERT_TRUE(session.isValid());
    // The model keeps its size but loses its magic: whisper refuses it.
    QFile model(QDir(session.root()).filePath(QStringLiteral("data/sayloft/ggml-small.bin")));
    ASSERT_TRUE(model.open(QIODevice::ReadWrite));
    ASSERT_EQ(model.write("XXXX"), 4);
    model.close();

    QProcess* program = session.start({testDataPath(QStringLiteral("speech_one_voice.wav"))});
    ASSERT_TRUE(waitFor([&] { return reports.count("POST", "/report") > 0; }, kRecognitionBound))
        << qPrintable(session.logs());
    const QByteArray body = reports.requests().constFirst().body;
    EXPECT_TRUE(body.contains("Failed to load model")) << body.toStdString();
    EXPECT_EQ(reports.requests().constFirst().headers.value("content-type"), "application/json");
    ProgramSession::stop(program);
}
