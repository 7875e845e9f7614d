#pragma once

#include <QByteArray>
#include <QString>

// Deterministic digests over OpenSSL; safe on any thread. Tests use the real functions
// against published vectors, so there is no fake.
namespace crypto {

// HMAC-SHA256 of data under key: 32 bytes.
QByteArray hmacSha256(const QByteArray& key, const QByteArray& data);
// SHA-256 of data: 32 bytes.
QByteArray sha256(const QByteArray& data);
// Each byte as two lower-case hexadecimal digits, in order, no separators.
QString lowerHex(const QByteArray& bytes);

} // namespace crypto
