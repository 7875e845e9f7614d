// The model page over the real model manager, downloading from a loopback HTTP server.
#include "DownloadServer.h"
#include "OnboardingTestSupport.h"

#include "ui/onboarding/OnboardingPages.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

using namespace onboardingtest;
using namespace std::chrono_literals;

namespace {

// Answers every request with one status; a 200 carries the body.
class FileServer : public QObject {
public:
    // Port 0 lets the system pick a free port, which address() reads back. The server runs on the
    // test's own thread, so it answers only while the event loop is being spun.
    FileServer(int status, QByteArray body)
        : status_(status)
        , body_(std::move(body))
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several queued connections, so the queue is
            // drained.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // TCP may deliver a request in pieces. Bytes gather per socket until the blank
                    // line that ends the headers, and only then is a reply sent.
                    buffer_[socket] += socket->readAll();
                    if (!buffer_[socket].contains("\r\n\r\n"))
                        return;
                    // Has to be read before the buffer entry is removed on the next line.
                    const bool head = buffer_[socket].startsWith("HEAD");
                    buffer_.remove(socket);
                    ++requests;
                    const QByteArray reason = status_ == 200 ? "OK" : "Not Found";
                    // Content-Length follows the status: a 200 with a 64 KiB body announces 65536,
                    // a 404 announces 0. A HEAD request gets the same length but no body.
                    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status_) + ' ' + reason
                        + "\r\n"
                          "Content-Type: application/octet-stream\r\n"
                          "Content-Length: "
                        + QByteArray::number(status_ == 200 ? body_.size() : 0)
                        + "\r\n"
                          "Connection: close\r\n\r\n";
                    if (status_ == 200 && !head)
                        reply += body_;
                    socket->write(reply);
                    // Closes only after the pending reply has been written, in keeping with the
                    // Connection: close header.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    int requests = 0;

private:
    QTcpServer server_;
    int status_;
    QByteArray body_;
    QHash<QTcpSocket*, QByteArray> buffer_;
};

} // namespace

class ModelDownloadTest : public OnboardingFixture {
protected:
    // Points both host settings at the local server and pins the processor family, so the machine
    // running the test has no say in it. Call it before the page appears; the base fixture's
    // TearDown undoes both.
    void serveFrom(const FileServer& server)
    {
        UserDefaults::current().setValue(SettingsKey::modelDownloadHost, server.address());
        UserDefaults::current().setValue(SettingsKey::modelHubHost, server.address());
        ModeManager::setProcessorFamilyForTesting(ModeManager::ProcessorFamily::x86_64);
    }
    FakeAlertPresenter alerts;
};

TEST_F(ModelDownloadTest, ADownloadTurnsTheButtonIntoContinueByItself)
{
    FileServer server(200, QByteArray(64 * 1024, 'm'));
    serveFrom(server);
    ModelPageModel page;
    page.setModeManager(modes.get());
    page.setModelManager(models.get());
    page.appear();
    ASSERT_EQ(page.modelId(), "base.en");
    ASSERT_EQ(page.buttonTitle(), "Download");
    page.pressMainButton();
    // The event loop has not run since the press, so the title has to change within
    // pressMainButton() itself.
    EXPECT_EQ(page.buttonTitle(), "Downloading");
    EXPECT_TRUE(page.isDownloading());
    // Nothing is pressed while waiting: the page has to notice the finished download by itself. On
    // a timeout the title it was stuck on is printed.
    EXPECT_TRUE(testsupport::waitFor([&] { return page.buttonTitle() == "Continue"; }, 20s))
        << page.buttonTitle().toStdString();
    EXPECT_TRUE(QFileInfo::exists(QDir(modelsFolder()).filePath("ggml-base.en.bin")));
    // Attached after the download, so it counts only what the second press emits.
    QSignalSpy completed(&page, &ModelPageModel::completed);
    page.pressMainButton();
    EXPECT_EQ(completed.count(), 1);
    // storedActiveMode() reloads the modes first, so this checks what was written to disk.
    EXPECT_EQ(storedActiveMode().voiceModelID, "base.en");
}

TEST_F(ModelDownloadTest, AFailedDownloadComesBackToDownload)
{
    FileServer server(404, {});
    serveFrom(server);
    ModelPageModel page;
    page.setModeManager(modes.get());
    page.setModelManager(models.get());
    page.appear();
    // Taken after appear() and before the press, so the comparison at the end covers just the
    // press and the failed download.
    const QByteArray before = activeModeFile();
    page.pressMainButton();
    EXPECT_EQ(page.buttonTitle(), "Downloading");
    EXPECT_TRUE(testsupport::waitFor([&] { return page.buttonTitle() == "Download"; }, 20s))
        << page.buttonTitle().toStdString();
    // Shows that the failure came after a request reached the server, not from a download that
    // never started.
    EXPECT_GT(server.requests, 0);
    EXPECT_FALSE(page.isDownloading());
    EXPECT_EQ(activeModeFile(), before);
}
