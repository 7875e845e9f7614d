#include "support/TestSupport.h"

#include "platform/defaults/DefaultsStore.h"
#include "settings/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

namespace testsupport {

QString testDataPath(const QString& name)
{
    return QDir(QStringLiteral(SAYLOFT_TEST_DATA_DIR)).filePath(name);
}

bool waitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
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
