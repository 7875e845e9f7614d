/*
 * Gives the tests fixture reading, waits and fresh settings. waitFor and spin keep the calling
 * thread's events running between short sleeps. TempFolder writes to whichever settings store is
 * current, so resetUserDefaults has to come before it.
 */
#include "support/TestSupport.h"

#include "platform/defaults/DefaultsStore.h"
#include "settings/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QThread>

namespace testsupport {

QString testDataPath(const QString& name)
{
    return QDir(QStringLiteral(SAYLOFT_TEST_DATA_DIR)).filePath(name);
}

std::vector<float> readSpeech(const QString& name)
{
    QFile f(testDataPath(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = f.readAll();
    const qsizetype at = data.indexOf("data");
    std::vector<float> out;
    // Samples start 8 bytes after the tag "data", past the tag and its 4-byte length, low byte
    // first: 00 40 is 16384, which gives 0.5. Without the tag the result stays empty, and an odd
    // last byte is skipped.
    for (qsizetype i = at + 8; at >= 0 && i + 1 < data.size(); i += 2)
        out.push_back(float(int16_t(uint8_t(data[i]) | (uint8_t(data[i + 1]) << 8))) / 32768.0f);
    return out;
}

bool waitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        // Asks once more, as the condition may have come true since the loop's check.
        if (timer.elapsed() > timeout.count())
            return predicate();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void spin(std::chrono::milliseconds duration)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

void resetUserDefaults()
{
    UserDefaults::installStore(std::make_unique<MemoryDefaultsStore>());
}

TempFolder::TempFolder(bool useAsAppFolderLocation)
{
    if (useAsAppFolderLocation)
        UserDefaults::current().setValue(SettingsKey::appFolderDirectory, dir_.path());
}

} // namespace testsupport
