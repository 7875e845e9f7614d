/*
 * Wraps OpenSSL's one-shot SHA-256 and HMAC calls for byte arrays and keeps no state between
 * calls. Both return the raw 32-byte digest, which lowerHex() turns into text.
 */
#include "platform/crypto/Digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace crypto {

QByteArray hmacSha256(const QByteArray& key, const QByteArray& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // HMAC() takes a non-null key pointer even for an empty key.
    static const unsigned char emptyKey = 0;
    const auto* keyBytes = key.isEmpty() ? &emptyKey : reinterpret_cast<const unsigned char*>(key.constData());
    // HMAC() returns null on failure; the empty result is distinct from a digest, which is never
    // empty.
    if (!HMAC(EVP_sha256(), keyBytes, int(key.size()), reinterpret_cast<const unsigned char*>(data.constData()),
              size_t(data.size()), out, &length))
        return {};
    return QByteArray(reinterpret_cast<const char*>(out), int(length));
}

QByteArray sha256(const QByteArray& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(data.constData(), size_t(data.size()), out, &length, EVP_sha256(), nullptr))
        return {};
    return QByteArray(reinterpret_cast<const char*>(out), int(length));
}

QString lowerHex(const QByteArray& bytes)
{
    // Two digits per byte with leading zeros kept: byte 10 gives "0a", and a SHA-256 digest gives
    // 64 characters.
    return QString::fromLatin1(bytes.toHex());
}

} // namespace crypto
