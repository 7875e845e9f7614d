#include "core/CrashReporter.h"
#include "core/Logging.h"
#include "reporting/ReportClient.h"
#include "support/TestSupport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// A loopback endpoint that keeps every byte it is sent.
class Endpoint {
public:
    Endpoint()
    {
        listening_ = server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { received += socket->readAll(); });
        });
    }
    bool isListening() const { return listening_; }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/report").arg(server_.serverPort())); }

    QByteArray received;

private:
    QTcpServer server_;
    bool listening_ = false;
};

class ReportClientTest : public ::testing::Test {
protected:
    void SetUp() override { CrashReporter::install(&client); }
    void TearDown() override
    {
        CrashReporter::install(nullptr);
        CrashReporter::current().stop();
    }

    ReportClient client;
};

} // namespace

// Error lines stay in the log; only what is handed to reportError while the client is started
// reaches it, and it posts that to its endpoint.
TEST_F(ReportClientTest, OnlyReportedFailuresReachTheEndpoint)
{
    Endpoint endpoint;
    ASSERT_TRUE(endpoint.isListening());
    QStringList captured;
    QObject::connect(&client, &CrashReporter::captured, [&](const QString& error) { captured.append(error); });

    reportError("before the start");
    client.start(endpoint.url());
    qCCritical(lcModels).noquote() << "Could not load the model list";
    reportError("Error fetching modes: the folder cannot be read");
    EXPECT_EQ(captured, QStringList{"Error fetching modes: the folder cannot be read"});
    EXPECT_TRUE(testsupport::waitFor([&] { return endpoint.received.contains("cannot be read"); }));
    EXPECT_TRUE(endpoint.received.startsWith("POST /report "));
    EXPECT_FALSE(endpoint.received.contains("model list"));
    EXPECT_FALSE(endpoint.received.contains("before the start"));
}

// The standard instance, which stands in until the program installs the client, takes reports
// while started but sends none of them.
TEST_F(ReportClientTest, TheStandardInstanceSendsNothing)
{
    Endpoint endpoint;
    ASSERT_TRUE(endpoint.isListening());
    CrashReporter::install(nullptr);
    CrashReporter::current().start(endpoint.url());
    QStringList captured;
    const auto connection = QObject::connect(&CrashReporter::current(), &CrashReporter::captured,
                                             [&](const QString& error) { captured.append(error); });
    reportError("to the standard instance");
    QObject::disconnect(connection);
    EXPECT_EQ(captured, QStringList{"to the standard instance"});

    CrashReporter::install(&client);
    client.start(endpoint.url());
    reportError("to the client");
    EXPECT_TRUE(testsupport::waitFor([&] { return endpoint.received.contains("to the client"); }));
    EXPECT_FALSE(endpoint.received.contains("standard instance"));
}
