#pragma once

#include <QByteArray>
#include <QString>

// Holds back the bytes of a character that a token has only partly delivered.
//
// push() appends a token's bytes and returns the text that became complete:
//   - all pending bytes form valid UTF-8: they are returned and the buffer empties;
//   - some tail of them (not all) is valid UTF-8: the broken bytes can no longer
//     complete, so everything is returned with U+FFFD in their place;
//   - otherwise nothing is returned and the bytes wait for the next token.
// Bytes after a NUL are ignored, as in a C string.
class Utf8HoldBack {
public:
    QString push(const QByteArray& bytes);
    // The pending bytes decoded with U+FFFD for invalid sequences; empties the buffer.
    QString flush();
    void clear() { pending_.clear(); }
    bool isEmpty() const { return pending_.isEmpty(); }
    const QByteArray& pending() const { return pending_; }

    static bool isValid(const char* data, qsizetype size);

private:
    QByteArray pending_;
};
