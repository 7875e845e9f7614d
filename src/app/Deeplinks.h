#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace sayloft::app {

// What one opened URL or argument asks for.
struct DeeplinkCommand {
    enum class Kind { toggleRecord, activateMode, openSettings, transcribeFile, unknown };
    Kind kind = Kind::unknown;
    QString modeKey; // activateMode
    QString filePath; // transcribeFile
    QString raw; // the command text after the scheme
};

// Parses "sayloft://record", "sayloft://mode?key=K", "sayloft://settings", file URLs and
// plain file paths (as given on the command line).
DeeplinkCommand parseDeeplink(const QString& argument);

} // namespace sayloft::app
