#include "core/Utilities.h"

#include <QDateTime>
#include <QFile>
#include <QtEndian>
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
    if (ns >= 18446744073709551616.0)
        return UINT64_MAX;
    return uint64_t(ns);
}

int64_t mediaDurationMilliseconds(const QString& path)
{
    // RIFF/WAVE: data bytes / byte rate. Other containers have no duration here.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return 0;
    quint32 byteRate = 0;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            return 0;
        const QByteArray id = chunk.left(4);
        const quint32 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
        if (id == "fmt ") {
            const QByteArray fmt = file.read(size);
            if (fmt.size() < 16)
                return 0;
            byteRate = qFromLittleEndian<quint32>(fmt.constData() + 8);
            if (size % 2)
                file.read(1);
        } else if (id == "data") {
            if (byteRate == 0)
                return 0;
            const qint64 available = file.size() - file.pos();
            const qint64 bytes = std::min<qint64>(size, available);
            return int64_t(double(bytes) / double(byteRate) * 1000.0);
        } else {
            if (!file.seek(file.pos() + size + (size % 2)))
                return 0;
        }
    }
    return 0;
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
