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

std::vector<float> mixSamples(const std::vector<float>& a, const std::vector<float>& b)
{
    const size_t n = std::max(a.size(), b.size());
    std::vector<float> out(n, 0.0f);
    std::copy(a.begin(), a.end(), out.begin());
    const float* src = b.data();
    float* dst = out.data();
    for (size_t i = 0, m = b.size(); i < m; ++i) // vectorised by the compiler
        dst[i] += src[i];
    return out;
}

std::vector<int> downsampleForWaveform(const std::vector<float>& samples, int count)
{
    if (samples.empty() || count <= 0)
        return {};
    const size_t n = samples.size();
    std::vector<float> values;
    values.reserve(size_t(count));
    if (n < size_t(count)) {
        for (int i = 0; i < count; ++i) {
            const float p = count == 1 ? 0.0f : float(i) * float(n - 1) / float(count - 1);
            const size_t lo = size_t(std::floor(p));
            const size_t hi = std::min(size_t(std::ceil(p)), n - 1);
            values.push_back(lo == hi ? samples[lo] : samples[lo] + (p - float(lo)) * (samples[hi] - samples[lo]));
        }
    } else {
        const double step = double(n) / double(count);
        double position = 0.0;
        for (int i = 0; i < count && size_t(position) < n; ++i) {
            values.push_back(samples[size_t(position)]);
            position += step;
        }
    }
    float peak = 0.0f;
    for (float& v : values) {
        v = std::fabs(v);
        if (std::isfinite(v))
            peak = std::max(peak, v);
    }
    const float divisor = std::max(1.0f, peak);
    std::vector<int> levels;
    levels.reserve(values.size());
    for (float v : values)
        levels.push_back(std::isfinite(v) ? int(v / divisor * 100.0f) : 0);
    return levels;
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
