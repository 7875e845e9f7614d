#pragma once

// Long WAV files that take almost no disk: a canonical 16-bit PCM header and a data chunk
// that is a hole in the file (silence), with stretches of real samples written into it.

#include <QFile>
#include <QString>
#include <QtEndian>
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace testsupport {

struct SparseWav {
    int sampleRate = 16000;
    int channels = 1;
    qint64 dataBytes = 0; // 16-bit samples; at most 4 GB less the header

    qint64 frames() const { return dataBytes / (2 * channels); }
    double seconds() const { return double(frames()) / sampleRate; }

    // Writes the header and makes the file dataBytes long without writing the data.
    bool create(const QString& path) const
    {
        QByteArray header(44, '\0');
        auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, header.data() + at); };
        auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, header.data() + at); };
        header.replace(0, 4, "RIFF");
        put32(4, quint32(36 + dataBytes));
        header.replace(8, 8, "WAVEfmt ");
        put32(16, 16);
        put16(20, 1);
        put16(22, quint16(channels));
        put32(24, quint32(sampleRate));
        put32(28, quint32(sampleRate * channels * 2));
        put16(32, quint16(channels * 2));
        put16(34, 16);
        header.replace(36, 4, "data");
        put32(40, quint32(dataBytes));
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(header) == 44
            && file.resize(44 + dataBytes);
    }

    // Writes 16 kHz mono samples at a time (seconds) of the file, each sample repeated to
    // the file's rate (whole multiples of 16 kHz) and channels.
    bool writeAt(const QString& path, double atSeconds, std::span<const float> samples16k) const
    {
        const int repeat = sampleRate / 16000;
        QByteArray bytes;
        bytes.reserve(qsizetype(samples16k.size()) * repeat * channels * 2);
        for (const float v : samples16k) {
            const qint16 s = qint16(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
            char b[2];
            qToLittleEndian(s, b);
            for (int i = 0; i < repeat * channels; ++i)
                bytes.append(b, 2);
        }
        QFile file(path);
        const qint64 at = 44 + qint64(atSeconds * sampleRate) * channels * 2;
        return file.open(QIODevice::ReadWrite) && file.seek(at) && file.write(bytes) == bytes.size()
            && file.size() == 44 + dataBytes;
    }
};

} // namespace testsupport
