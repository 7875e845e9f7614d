#pragma once

#include <QString>
#include <QStringList>

// Removes the file; a failure is reported and logged ("Could not delete file: ...").
void deleteFile(const QString& path);
// The folder's entries (absolute paths, hidden files skipped, sorted by name); a
// failure is reported and logged and gives an empty list.
QStringList listDirectory(const QString& folder);
// A configuration id or mode key that may become a file name: letters, digits, space,
// "-", "_" and "." only, no leading dot, no "..", at most 128 characters.
bool isSafeStoredKey(const QString& key);
