#pragma once

// A Whisper model that ends every 30 s window at once, made from the generated test model.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace testsupport {

// The test model with its decoder made to answer the same for every window: the final
// layer norm gives a constant vector, and the token embeddings rank <|30.00|> first, then
// the end of text, then <|1.00|>. Whisper's rules then decode <|1.00|><|30.00|><|endoftext|>:
// one empty segment over the whole window, and the next window.
inline bool writeWindowEndingModel(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = in.readAll();
    auto i32 = [&](qsizetype at) {
        int32_t v;
        std::memcpy(&v, bytes.constData() + at, 4);
        return v;
    };
    qsizetype at = 4;
    const int32_t vocab = i32(at), state = i32(at + 8);
    at += 11 * 4;
    const int32_t mels = i32(at), fft = i32(at + 4);
    at += 8 + qsizetype(mels) * fft * 4;
    const int32_t tokens = i32(at);
    at += 4;
    for (int32_t t = 0; t < tokens; ++t)
        at += 4 + i32(at);
    const int eot = 50257, beg = 50364; // multilingual vocabulary
    while (at < bytes.size()) {
        const int32_t dims = i32(at), nameLength = i32(at + 4);
        at += 12;
        qint64 count = 1;
        for (int32_t d = 0; d < dims; ++d)
            count *= i32(at + 4 * d);
        at += 4 * dims;
        const QByteArray name = bytes.mid(at, nameLength);
        at += nameLength;
        float* values = reinterpret_cast<float*>(bytes.data() + at);
        if (name == "decoder.ln.weight")
            std::fill(values, values + count, 0.0f);
        else if (name == "decoder.ln.bias")
            std::fill(values, values + count, 1.0f);
        else if (name == "decoder.token_embedding.weight" && count == qint64(vocab) * state) {
            auto set = [&](int token, float v) {
                std::fill(values + qint64(token) * state, values + qint64(token + 1) * state, v);
            };
            set(beg + 1500, 3.0f);
            set(eot, 2.0f);
            set(beg + 50, 1.0f);
        }
        at += count * 4;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile out(target);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

} // namespace testsupport
