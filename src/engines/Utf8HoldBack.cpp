/*
 * Gathers token bytes until they decode to whole characters, so that a character split between
 * tokens does not come out broken. push() appends, then puts the whole buffer and after it its
 * shorter tails to isValid(); a yes leads to flush(), which decodes and empties the buffer.
 * Lengths are cut at the first NUL throughout.
 */
#include "engines/Utf8HoldBack.h"

#include <cstring>

namespace {

qsizetype lengthToNul(const QByteArray& b)
{
    const void* nul = std::memchr(b.constData(), 0, size_t(b.size()));
    return nul ? static_cast<const char*>(nul) - b.constData() : b.size();
}

} // namespace

bool Utf8HoldBack::isValid(const char* data, qsizetype size)
{
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    qsizetype i = 0;
    while (i < size) {
        const unsigned char c = s[i];
        int n;
        unsigned int cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + n >= size)
            return false; // the character is cut short
        for (int k = 1; k <= n; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Rejects overlong forms and surrogates: E0 80 80 gives cp = 0, below 0x800, and ED A0 80
        // gives 0xD800.
        if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += n + 1;
    }
    return true;
}

QString Utf8HoldBack::push(const QByteArray& bytes)
{
    pending_.append(bytes);
    const qsizetype n = lengthToNul(pending_);
    if (isValid(pending_.constData(), n))
        return flush();
    // With E2 pending, an added 82 leaves only the invalid tail 82, so both wait; an added 'A' is
    // a valid tail, so U+FFFD and 'A' come out at once.
    for (qsizetype k = 1; k < pending_.size(); ++k) {
        const QByteArray tail = pending_.right(k);
        if (isValid(tail.constData(), lengthToNul(tail)))
            return flush();
    }
    return QString();
}

QString Utf8HoldBack::flush()
{
    const QString text = QString::fromUtf8(pending_.constData(), lengthToNul(pending_));
    pending_.clear();
    return text;
}
