/*
 * Turns one recording folder into what the history shows. Recording::make reads the metadata file
 * and derives the duration and date strings from it once, so a later change to the metadata does
 * not reach them. Stored datetimes are UTC and become local only in recordingDateStrings.
 * loadFloatSamples stands apart and reduces the audio file to one level per bar.
 */
#include "history/Recording.h"

#include "core/Logging.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The locale's long date without the weekday and with the month abbreviated.
QString mediumDateFormat(const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    // With "dddd, MMMM d, yyyy" this takes the weekday together with its comma and space, and the
    // next step leaves "MMM d, yyyy".
    format.remove(QRegularExpression(QStringLiteral("dddd[,.]?\\s*")));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

} // namespace

RecordingDateStrings recordingDateStrings(const QString& datetime, const QTimeZone& zone, const QLocale& locale)
{
    const QDateTime parsed = parseRecordingDatetime(datetime);
    if (!parsed.isValid())
        return {datetime, datetime, datetime};
    // Date and time both come from the converted value, because the zone can move the day: 23:30
    // UTC is 0:30 on the next day one hour further east.
    const QDateTime local = parsed.toTimeZone(zone);
    return {locale.toString(local.date(), mediumDateFormat(locale)) + QStringLiteral(", ")
                + locale.toString(local.time(), QLocale::ShortFormat),
            locale.toString(local.date(), QStringLiteral("d MMMM")),
            locale.toString(local.time(), QStringLiteral("h:mm AP")).toLower()};
}

Recording Recording::make(const QString& folderPath, const QString& metaPath, const QString& audioPath)
{
    Recording r;
    r.folderPath = folderPath;
    r.metaPath = metaPath;
    r.audioPath = audioPath;
    // Drawn before the file is opened, so a recording with unreadable metadata has an id too.
    r.id = QUuid::createUuid();
    QFile file(metaPath);
    if (!file.open(QIODevice::ReadOnly)) {
        r.metadata = RecordingMetadata::defaultRecord();
        qCCritical(lcHistory).noquote() << QStringLiteral("Error parsing recording metadata: ") + file.errorString();
        return r;
    }
    r.metadata = RecordingMetadata::fromBytes(file.readAll());
    r.durationString = formatDuration(r.metadata.duration);
    r.processingTimeString = formatDuration(r.metadata.processingTime);
    const RecordingDateStrings dates
        = recordingDateStrings(r.metadata.datetime, QTimeZone::systemTimeZone(), QLocale());
    r.datetimeISOString = dates.datetimeISOString;
    r.dateString = dates.dateString;
    r.timeRangeString = dates.timeRangeString;
    return r;
}

// Drops the milliseconds and pads each number with a space to two places: 125000 gives " 2m  5s"
// and 3723000 gives " 1h  2m  3s".
QString formatDuration(std::int64_t m)
{
    const std::int64_t s = m / 1000;
    if (m < 3600000) {
        if (s < 60)
            return QString::asprintf("%2lld", static_cast<long long>(s)) + QLatin1Char('s');
        return QString::asprintf("%2lldm %2llds", static_cast<long long>((s % 3600) / 60),
                                 static_cast<long long>(s % 60));
    }
    return QString::asprintf("%2lldh %2lldm %2llds", static_cast<long long>(m / 3600000),
                             static_cast<long long>((s % 3600) / 60), static_cast<long long>(s % 60));
}

QString formatClock(std::int64_t m)
{
    const std::int64_t s = m / 1000;
    return QString::asprintf("%02lld:%02lld", static_cast<long long>((s % 3600) / 60), static_cast<long long>(s % 60));
}

std::optional<std::vector<float>> loadFloatSamples(const QString& audioPath, int bars, QString* error)
{
    QFile file(audioPath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    constexpr qsizetype headerSize = 44;
    if (bars < 1 || bytes.size() < headerSize)
        return std::vector<float>{};

    const qsizetype sampleCount = (bytes.size() - headerSize) / 2;
    const qsizetype samplesPerBar = sampleCount / bars;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData()) + headerSize;
    std::vector<float> levels(static_cast<size_t>(bars));
    for (int i = 0; i < bars; ++i) {
        const qsizetype from = qsizetype(i) * samplesPerBar;
        const qsizetype to = std::min(from + samplesPerBar, sampleCount);
        // Starts below every possible sample, so a bar of negative samples keeps its real maximum.
        // With fewer samples than bars no sample is read, and the clamp turns this start value
        // into -1.
        float peak = std::numeric_limits<float>::lowest();
        for (qsizetype k = from; k < to; ++k) {
            // Low byte first. The bytes are joined unsigned and the sign appears only in the cast,
            // so FF FF becomes -1.
            const auto sample
                = static_cast<std::int16_t>(std::uint16_t(data[2 * k]) | (std::uint16_t(data[2 * k + 1]) << 8));
            peak = std::max(peak, float(sample));
        }
        // The clamp matters for -32768, which divided by 32767 falls just below -1.
        levels[size_t(i)] = std::clamp(peak / 32767.0f, -1.0f, 1.0f);
    }
    return levels;
}
