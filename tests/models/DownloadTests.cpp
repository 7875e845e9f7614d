/*
 * Runs ModelManager downloads end to end against two scripted local servers, one set as the hub
 * host and one as the makers' host. The fixture stores both addresses in the settings, then builds
 * the manager, so the downloads talk to the servers in this process. A test scripts routes, calls
 * download(), lets the event loop run until the manager is idle, and then compares the stored
 * file, the published progress, the alerts and the requests the servers recorded. Servers, manager
 * and test share one thread, so nothing moves unless the event loop is spun.
 */
#include "FakeHttpServer.h"
#include "ModelTestSupport.h"
#include "core/Notifications.h"
#include "models/ModelManager.h"
#include "settings/UserDefaults.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;

namespace {

// One download's published states: a value, or nullopt when the entry was removed.
struct StateLog {
    QList<std::optional<double>> values;
    // The slot keeps a pointer to this log and stays connected as long as the manager does. A log
    // that dies earlier needs its connection cut, or no further signal for its id.
    void attach(ModelManager& manager, const QString& id)
    {
        QObject::connect(&manager, &ModelManager::downloadEntryChanged, &manager,
                         [this, id](const QString& changed, bool present, double value) {
                             if (changed == id)
                                 values.append(present ? std::optional<double>(value) : std::nullopt);
                         });
    }
};

QByteArray payload(int size)
{
    QByteArray bytes(size, '\0');
    // The factor 31 is odd, so the first 256 bytes all differ (7, 38, 69 and so on) before the
    // pattern repeats. A body shifted by a few bytes therefore no longer compares equal.
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 31 + 7);
    return bytes;
}

class ModelDownloads : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::resetUserDefaults();
        folders = std::make_unique<ModelFolders>();
        // Both hosts are stored before the manager is built, so it finds the test servers whether
        // it reads the settings in its constructor or at the first download.
        UserDefaults::current().setValue(SettingsKey::modelHubHost, hub.baseURL());
        // The "/files" prefix is part of the stored host, which is why the makers' routes below
        // all start with it.
        UserDefaults::current().setValue(SettingsKey::modelDownloadHost, makers.baseURL() + "/files");
        manager = std::make_unique<ModelManager>();
        // With the manager as context object the connection ends when TearDown() resets the
        // manager, although the sender is the shared notification hub.
        QObject::connect(&Notifications::hub(), &Notifications::modelDownloadComplete, manager.get(),
                         [this] { ++completions; });
    }
    void TearDown() override
    {
        // The manager goes first, while its models folder still exists. Destroying the folders
        // restores XDG_DATA_HOME, and a manager still alive then could resolve paths outside the
        // temporary folder.
        manager.reset();
        folders.reset();
        testsupport::resetUserDefaults();
    }
    // Gives false when the download is still running after 10 s. The wait relies on
    // isDownloading() being true as soon as download() has returned; otherwise it would end before
    // anything had happened.
    bool waitIdle(const QString& id)
    {
        return testsupport::waitFor([&] { return !manager->isDownloading(id); }, 10s);
    }

    FakeHttpServer hub;
    FakeHttpServer makers;
    RecordingAlerts alerts;
    std::unique_ptr<ModelFolders> folders;
    std::unique_ptr<ModelManager> manager;
    int completions = 0;
};

// The server matches the whole request target, so the query belongs to the route.
const QByteArray kTinyHubPath = "/ggerganov/whisper.cpp/resolve/main/ggml-tiny.bin?download=true";

} // namespace

TEST_F(ModelDownloads, HubFileWithLengthIsStoredWithAscendingProgress)
{
    const QByteArray body = payload(256 * 1024);
    // An empty Response means status 200 without a body: the probe succeeds and the download stays
    // with the hub.
    hub.route("HEAD", kTinyHubPath, {});
    // 256 KiB in pieces of 16 KiB, 5 ms apart, makes 16 pieces over about 80 ms, which leaves room
    // for progress values between the first and the last.
    hub.route("GET", kTinyHubPath, {200, {}, body, true, -1, 0, 16 * 1024, 5});
    StateLog log;
    log.attach(*manager, "tiny");
    manager->download(Model::tiny());
    ASSERT_TRUE(waitIdle("tiny"));

    QFile file(Model::tiny().localPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), body);
    EXPECT_EQ(makers.requests().size(), 0);
    ASSERT_GE(log.values.size(), 3);
    // 0.01 is published at the start, so a row shows as downloading before the first byte has been
    // counted.
    EXPECT_EQ(log.values.first(), 0.01);
    EXPECT_EQ(log.values.last(), 1.0);
    double previous = 0;
    // The last value is left out because it must be exactly 1.0, while the earlier ones must stay
    // below it. Equal neighbours are allowed; a step back is not.
    for (qsizetype i = 0; i + 1 < log.values.size(); ++i) {
        ASSERT_TRUE(log.values[i].has_value()) << "entry removed during a successful download";
        EXPECT_GT(*log.values[i], 0.0);
        EXPECT_LT(*log.values[i], 1.0);
        EXPECT_GE(*log.values[i], previous);
        previous = *log.values[i];
    }
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(alerts.shown.isEmpty());
}

TEST_F(ModelDownloads, MissingHubFileFallsBackToTheMakersHost)
{
    hub.route("HEAD", kTinyHubPath, {404});
    makers.route("GET", "/files/ggml-tiny.bin", {200, {}, payload(1000)});
    manager->download(Model::tiny());
    ASSERT_TRUE(waitIdle("tiny"));
    // The server records requests without a route too, so a count of 0 proves that no GET was sent
    // to the hub after the failed probe.
    EXPECT_EQ(hub.count("GET", kTinyHubPath), 0);
    EXPECT_EQ(makers.count("GET", "/files/ggml-tiny.bin"), 1);
    EXPECT_TRUE(manager->isModelDownloaded(Model::tiny()));
    EXPECT_EQ(completions, 1);
}

TEST_F(ModelDownloads, ModelWithoutHubAddressIsNotProbed)
{
    makers.route("GET", "/files/ggml-medium-distil.bin", {200, {}, payload(10)});
    manager->download(Model::mediumDistil());
    ASSERT_TRUE(waitIdle("medium-distil"));
    EXPECT_TRUE(hub.requests().isEmpty());
    // One request in total, and it is the GET: neither server saw a HEAD.
    ASSERT_EQ(makers.requests().size(), 1);
    EXPECT_EQ(makers.requests().first().method, QByteArray("GET"));
}

TEST_F(ModelDownloads, BodyWithoutLengthKeepsProgressPositive)
{
    // With sendLength false no Content-Length is sent and the closing connection marks the end of
    // the body. No share of a total can be computed, yet each value must stay above zero and the
    // last must be 1.0.
    makers.route("GET", "/files/ggml-medium-distil.bin", {200, {}, payload(64 * 1024), false, -1, 0, 8 * 1024, 5});
    StateLog log;
    log.attach(*manager, "medium-distil");
    manager->download(Model::mediumDistil());
    ASSERT_TRUE(waitIdle("medium-distil"));
    ASSERT_FALSE(log.values.isEmpty());
    for (const auto& v : log.values) {
        ASSERT_TRUE(v.has_value());
        EXPECT_GT(*v, 0.0);
    }
    EXPECT_EQ(log.values.last(), 1.0);
    EXPECT_EQ(QFileInfo(Model::mediumDistil().localPath()).size(), 64 * 1024);
}

TEST_F(ModelDownloads, ErrorAnswersLeaveNoFile)
{
    // Three ways to fail: an error status whose body must not be stored as a model, a body of 500
    // bytes where 1000 were announced, and a server error.
    const struct {
        const char* name;
        FakeHttpServer::Response response;
    } cases[] = {
        {"404 with a body", {404, {}, "<html>not here</html>"}},
        {"short body", {200, {}, payload(500), true, 1000}},
        {"500", {500, {}, "oops"}},
    };
    for (const auto& c : cases) {
        // Manager, alerts and counter are shared by the cases, so they start from zero each time.
        // Setting the route again replaces the answer of the case before.
        alerts.shown.clear();
        completions = 0;
        makers.route("GET", "/files/ggml-medium-distil.bin", c.response);
        StateLog log;
        log.attach(*manager, "medium-distil");
        manager->download(Model::mediumDistil());
        ASSERT_TRUE(waitIdle("medium-distil")) << c.name;
        EXPECT_FALSE(QFile::exists(Model::mediumDistil().localPath())) << c.name;
        // Hidden files are listed as well, so a partial download left under a dot name would be
        // found too.
        EXPECT_EQ(QDir(folders->modelsFolder()).entryList(QDir::Files | QDir::Hidden).size(), 0) << c.name;
        EXPECT_EQ(log.values.first(), 0.01) << c.name;
        // nullopt stands for a removed entry: a failure takes the row's progress away and does not
        // leave it at its last value.
        EXPECT_EQ(log.values.last(), std::nullopt) << c.name;
        EXPECT_EQ(manager->downloadProgress(Model::mediumDistil()), 0.0) << c.name;
        EXPECT_EQ(completions, 0) << c.name;
        ASSERT_EQ(alerts.shown.size(), 1) << c.name;
        EXPECT_EQ(alerts.shown.first().title, QStringLiteral("Error downloading Pro (Lite) model")) << c.name;
        // Cuts the connections from the manager to itself, among them the slot of this round's
        // log, which is destroyed at the closing brace. The completion counter has another sender
        // and stays connected.
        manager->disconnect(manager.get());
    }
}

TEST_F(ModelDownloads, CancelShowsNoAlertInAnyLocale)
{
    // A default-constructed QLocale holds the current default. It is put back below because
    // setDefault() acts on the whole process and later tests would run in German.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    LogCapture logs;
    // 200 pieces of 1 KiB, 20 ms apart, take about 4 s, so the cancel lands in the middle of the
    // transfer.
    makers.route("GET", "/files/ggml-medium-distil.bin", {200, {}, payload(200 * 1024), true, -1, 0, 1024, 20});
    manager->download(Model::mediumDistil());
    // Waits for a value above the starting 0.01, so that bytes have really been counted before the
    // cancel.
    ASSERT_TRUE(testsupport::waitFor([&] { return manager->downloadProgress(Model::mediumDistil()) > 0.01; }));
    manager->cancelDownload(Model::mediumDistil());
    ASSERT_TRUE(waitIdle("medium-distil"));
    QLocale::setDefault(previous);

    EXPECT_TRUE(alerts.shown.isEmpty());
    EXPECT_TRUE(logs.contains("Cancelled"));
    EXPECT_EQ(manager->downloadProgress(Model::mediumDistil()), 0.0);
    EXPECT_FALSE(QFile::exists(Model::mediumDistil().localPath()));
    EXPECT_EQ(completions, 0);
    manager->cancelDownload(Model::mediumDistil()); // nothing running: no effect
}

TEST_F(ModelDownloads, CancelDuringTheProbe)
{
    // The probe is answered only after 2 s, and cancelDownload() follows without the event loop
    // running in between, so the cancel meets a probe still under way. It must not be taken for a
    // failed probe, which would send a request to the makers' host.
    hub.route("HEAD", kTinyHubPath, {200, {}, {}, true, -1, 2000});
    manager->download(Model::tiny());
    manager->cancelDownload(Model::tiny());
    ASSERT_TRUE(waitIdle("tiny"));
    EXPECT_TRUE(alerts.shown.isEmpty());
    EXPECT_EQ(manager->downloadProgress(Model::tiny()), 0.0);
    EXPECT_TRUE(makers.requests().isEmpty());
}

TEST_F(ModelDownloads, PresentFileIsMarkedWithoutTraffic)
{
    LogCapture logs;
    folders->touchModelFile("vad-v1.onnx");
    manager->download(Model::vadV1());
    // Read straight after download(), without a wait: a file already on disk is marked as complete
    // inside the call.
    EXPECT_EQ(manager->downloadProgress(Model::vadV1()), 1.0);
    // The second call meets the entry left by the first and ends with the log line checked below.
    manager->download(Model::vadV1());
    EXPECT_TRUE(logs.contains("Already downloading Voice Detection"));
    EXPECT_TRUE(hub.requests().isEmpty());
    EXPECT_TRUE(makers.requests().isEmpty());
}

TEST_F(ModelDownloads, OnnxModelIsMarkedPresentAfterItsDownload)
{
    makers.route("HEAD", "/files/seg-v1.onnx", {200});
    makers.route("GET", "/files/seg-v1.onnx", {200, {}, payload(4096)});
    manager->download(Model::segV1());
    ASSERT_TRUE(waitIdle("seg-v1"));
    EXPECT_EQ(manager->downloadProgress(Model::segV1()), 1.0);
    EXPECT_EQ(completions, 1);
}

TEST_F(ModelDownloads, TheEventLoopRunsDuringProbeAndTransfer)
{
    // A probe of 300 ms and 32 pieces 10 ms apart give over 600 ms in all. A 10 ms timer could
    // tick some 60 times in that span, so asking for more than 10 leaves room for a slow machine.
    hub.route("HEAD", kTinyHubPath, {200, {}, {}, true, -1, 300});
    hub.route("GET", kTinyHubPath, {200, {}, payload(32 * 1024), true, -1, 0, 1024, 10});
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    manager->download(Model::tiny());
    EXPECT_EQ(ticks, 0); // download() returned before any event ran
    EXPECT_EQ(hub.requests().size(), 0); // ...and before the probe was even answered
    ASSERT_TRUE(waitIdle("tiny"));
    EXPECT_GT(ticks, 10);
    EXPECT_TRUE(manager->isModelDownloaded(Model::tiny()));
}

TEST_F(ModelDownloads, StalledTransferFailsWithAnAlertAndIsNoCancel)
{
    LogCapture logs;
    // 300 ms lies well inside the 5000 ms between two pieces scripted below, so the time-out ends
    // the transfer and the server does not.
    manager->setDownloadTimeout(300);
    // The first kilobyte at once, then nothing for longer than the time-out.
    makers.route("GET", "/files/ggml-medium-distil.bin", {200, {}, payload(64 * 1024), true, -1, 0, 1024, 5000});
    StateLog log;
    log.attach(*manager, "medium-distil");
    manager->download(Model::mediumDistil());
    ASSERT_TRUE(waitIdle("medium-distil"));

    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown.first().title, QStringLiteral("Error downloading Pro (Lite) model"));
    EXPECT_TRUE(alerts.shown.first().informative.contains("stalled")) << alerts.shown.first().informative.toStdString();
    // A time-out also ends the transfer from this side, as a cancel does. The alert and the absent
    // log line tell the two apart.
    EXPECT_FALSE(logs.contains("Cancelled"));
    EXPECT_EQ(log.values.last(), std::nullopt);
    EXPECT_EQ(manager->downloadProgress(Model::mediumDistil()), 0.0);
    EXPECT_FALSE(QFile::exists(Model::mediumDistil().localPath()));
    EXPECT_EQ(QDir(folders->modelsFolder()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    EXPECT_EQ(completions, 0);
}

TEST_F(ModelDownloads, CatalogueListsCarryTheProgressOfTheirRows)
{
    ModelListModel* voices = manager->voiceModelList();
    const int row = int(manager->voiceModels().indexOf(Model::mediumDistil()));
    // indexOf() gives -1 for a model that is not listed, and the slot below would then never match
    // a row.
    ASSERT_GE(row, 0);
    QList<double> seen;
    QObject::connect(
        voices, &QAbstractItemModel::dataChanged, voices,
        [&](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
            // A change counts only if its range covers the row and it names the progress role. The
            // value is read back through data() during the signal, so the model must hold the new
            // value before it announces it.
            if (from.row() <= row && row <= to.row() && roles.contains(ModelListModel::DownloadProgressRole))
                seen.append(voices->data(voices->index(row), ModelListModel::DownloadProgressRole).toDouble());
        });
    makers.route("GET", "/files/ggml-medium-distil.bin", {200, {}, payload(8 * 1024), true, -1, 0, 1024, 10});
    manager->download(Model::mediumDistil());
    ASSERT_TRUE(waitIdle("medium-distil"));
    ASSERT_GE(seen.size(), 3);
    EXPECT_EQ(seen.first(), 0.01);
    EXPECT_EQ(seen.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(voices->get(row).value("downloadProgress").toDouble(), 1.0);
}

TEST_F(ModelDownloads, ProgressFollowsTheBytesReceivedWhenTheHostStallsHalfway)
{
    // The longest wait below is 1200 + 1000 = 2200 ms, so the silent host does not run into the
    // time-out.
    manager->setDownloadTimeout(10'000);
    // Half of the announced length, then nothing more on an open connection: in small
    // pieces over about 1.3 s, or in one quick burst.
    const struct {
        const char* name;
        int chunk;
        int delayMs;
        qint64 arrivalMs; // how long the bytes take to come
    } cases[] = {{"steady", 16 * 1024, 20, 1200}, {"burst", 64 * 1024, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray half = payload(1024 * 1024);
        // Twice the body's size is announced: 1 MiB arrives of 2 MiB, hence the expected 0.5.
        // Steady means 64 pieces 20 ms apart, about 1.3 s; burst means 16 pieces 1 ms apart.
        makers.route("GET", "/files/ggml-medium-distil.bin",
                     {200, {}, half, true, 2 * half.size(), 0, c.chunk, c.delayMs, /*holdOpen*/ true});
        QList<std::pair<qint64, double>> published; // ms since the start, value
        QElapsedTimer clock;
        // Declared after the list and the clock, so it is destroyed before them and takes along
        // the connection whose slot refers to both.
        QObject context;
        QObject::connect(manager.get(), &ModelManager::downloadEntryChanged, &context,
                         [&](const QString& id, bool present, double value) {
                             if (id == "medium-distil" && present)
                                 published.append({clock.elapsed(), value});
                         });
        clock.start();
        manager->download(Model::mediumDistil());
        // Well after the last byte, while the host says nothing.
        testsupport::spin(std::chrono::milliseconds(c.arrivalMs + 1000));
        ASSERT_TRUE(manager->isDownloading("medium-distil"));
        EXPECT_NEAR(manager->downloadProgress(Model::mediumDistil()), 0.5, 0.001);

        // While bytes arrived (from the first update above 1 % to the last), no update
        // waited longer than 250 ms.
        QList<std::pair<qint64, double>> arriving;
        // The starting 0.01 is left out, since the wait for the first byte is no gap between
        // arriving bytes.
        for (const auto& p : published)
            if (p.second > 0.01)
                arriving.append(p);
        ASSERT_GE(arriving.size(), 1);
        for (qsizetype i = 1; i < arriving.size(); ++i)
            EXPECT_LE(arriving[i].first - arriving[i - 1].first, 250)
                << "no progress between " << arriving[i - 1].first << " and " << arriving[i].first << " ms";
        // Steady updates must span at least 1200 - 300 = 900 ms. For the burst the bound is -300,
        // which a single update meets as well.
        EXPECT_GE(arriving.last().first - arriving.first().first, c.arrivalMs - 300);

        // The host keeps the connection open, so the cancel is what ends this round before the
        // next one starts the same model.
        manager->cancelDownload(Model::mediumDistil());
        ASSERT_TRUE(waitIdle("medium-distil"));
        EXPECT_FALSE(QFile::exists(Model::mediumDistil().localPath()));
    }
}
