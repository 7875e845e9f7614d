#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>
#include <vector>

// Milliseconds since 1970, truncated.
int64_t nowMilliseconds();
uint64_t secondsToNanoseconds(double seconds);

// Non-empty, optional sign, base-10 digits only, fits a signed 64-bit integer.
bool isInteger(const QString& text);

// Date formats of the history rows: "d MMMM" and "h:mm a".
QString formatDayMonth(const QDateTime& date);
QString formatHourMinute(const QDateTime& date);
QString formatDate(const QDateTime& date, const QString& pattern);
