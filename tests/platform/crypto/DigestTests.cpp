/*
 * Checks the keyed and plain SHA-256 helpers against known digests, compared as lowercase hex
 * text.
 */
#include "platform/crypto/Digest.h"

#include <gtest/gtest.h>

TEST(Digest, HmacSha256MatchesPublishedVectors)
{
    // RFC 4231, test cases 1 and 2.
    EXPECT_EQ(crypto::lowerHex(crypto::hmacSha256(QByteArray(20, '\x0b'), "Hi There")),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(crypto::lowerHex(crypto::hmacSha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // The plain hash is checked by itself, so a failure here too points below the HMAC step.
    EXPECT_EQ(crypto::lowerHex(crypto::sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}
