#pragma once

#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <functional>

namespace testsupport {

// Path of a generated fixture (speech WAVs, generated models) under the build's testdata.
QString testDataPath(const QString& name);

// Runs the event loop until predicate is true or the time-out passes; returns predicate().
bool waitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs the event loop for the given time.
void spin(std::chrono::milliseconds duration);

// Fresh in-memory stored settings for one test.
void resetUserDefaults();

// A temporary folder; also points the application folder setting at it when asked.
class TempFolder {
public:
    explicit TempFolder(bool useAsAppFolderLocation = false);
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

} // namespace testsupport
