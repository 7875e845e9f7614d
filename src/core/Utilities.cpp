/*
 * Small helpers for clock time, delay conversion, integer checks and dates; the day and time
 * formats both go through formatDate and so follow the default locale.
 */
#include "core/Utilities.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <cmath>

int64_t nowMilliseconds()
{
    using namespace std::chrono;
    const double seconds = duration<double>(system_clock::now().time_since_epoch()).count();
    return int64_t(seconds * 1000.0);
}

uint64_t secondsToNanoseconds(double seconds)
{
    const double ns = seconds * 1'000'000'000.0;
    if (!std::isfinite(ns) || ns <= 0)
        return 0;
    // This is 2^64, the first double past the range. UINT64_MAX has no exact double, and casting a
    // value this large would be undefined.
    if (ns >= 18446744073709551616.0)
        return UINT64_MAX;
    return uint64_t(ns);
}

bool isInteger(const QString& text)
{
    if (text.isEmpty())
        return false;
    qsizetype i = 0;
    if (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))
        i = 1;
    if (i == text.size())
        return false;
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j] < QLatin1Char('0') || text[j] > QLatin1Char('9'))
            return false;
    }
    // Only digits are left here, so just the range can still fail: 9223372036854775807 passes,
    // 9223372036854775808 does not.
    bool ok = false;
    (text[0] == QLatin1Char('+') ? text.mid(1) : text).toLongLong(&ok, 10);
    return ok;
}

QString formatDate(const QDateTime& date, const QString& pattern)
{
    return QLocale().toString(date, pattern);
}

QString formatDayMonth(const QDateTime& date)
{
    return formatDate(date, QStringLiteral("d MMMM"));
}

QString formatHourMinute(const QDateTime& date)
{
    return formatDate(date, QStringLiteral("h:mm AP"));
}
