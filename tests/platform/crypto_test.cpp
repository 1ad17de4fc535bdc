/*
 * Checks key agreement, key derivation, message authentication and authenticated encryption
 * against published RFC vectors, so a change that breaks interoperability shows even if both
 * directions still agree with each other. Inputs are built from hex text or byte ranges, and most
 * results are compared as hex, which keeps failures readable. Beside the known answers, the tests
 * pin how bad input is refused: the operations throw CryptoError, while importing a private key of
 * the wrong length gives an empty result.
 */
#include "platform/crypto.h"

#include <gtest/gtest.h>

namespace vm {
namespace {

// fromHex() skips characters that aren't hex digits, so a mistyped vector gets shorter instead of
// failing here. toHex() writes lower case, so expected strings must be lower case as well.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text));
}

// Both ends are included: 0xf0 to 0xf9 gives ten bytes. The counter is an int because a byte-sized
// one would wrap after 0xff and never pass `last`.
QByteArray byteRange(int first, int last) {
    QByteArray out;
    for (int b = first; b <= last; ++b)
        out.append(char(b));
    return out;
}

// RFC 7748 section 5.2: scalar multiplication with unclamped scalars and a u-coordinate whose
// top bit is set.
TEST(X25519, Rfc7748ScalarMultiplication) {
    struct Case {
        const char* scalar;
        const char* u;
        const char* out;
    } cases[] = {
        {"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
         "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
         "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
        {"4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
         "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
         "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(crypto::x25519(hex(c.scalar), hex(c.u)).toHex(), QByteArray(c.out)) << c.scalar;
}

// Each result becomes the next scalar and the old scalar becomes the next u-coordinate, so an
// arithmetic slip on rare values spreads into the final answer. The RFC gives the values after 1
// and 1000 rounds.
TEST(X25519, Rfc7748Iterated) {
    QByteArray k = hex("0900000000000000000000000000000000000000000000000000000000000000");
    QByteArray u = k;
    for (int i = 1; i <= 1000; ++i) {
        const QByteArray next = crypto::x25519(k, u);
        // `u` must take the old scalar before `k` is overwritten, which is why the result waits in
        // `next`.
        u = k;
        k = next;
        if (i == 1) {
            EXPECT_EQ(k.toHex(), QByteArray("422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079"));
        }
    }
    EXPECT_EQ(k.toHex(), QByteArray("684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51"));
}

// RFC 7748 section 6.1: both sides' public keys and their shared secret.
TEST(X25519, Rfc7748DiffieHellman) {
    // The dereference relies on a 32-byte key being accepted; the import yields nothing for other
    // lengths such as the 31 bytes tried further down.
    const auto alice = *PrivateKey::fromRawRepresentation(
        hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
    const auto bob = *PrivateKey::fromRawRepresentation(
        hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"));
    EXPECT_EQ(alice.publicKey().toHex(), QByteArray("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
    EXPECT_EQ(bob.publicKey().toHex(), QByteArray("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"));
    const QByteArray shared("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    EXPECT_EQ(alice.sharedSecret(bob.publicKey()).toHex(), shared);
    EXPECT_EQ(bob.sharedSecret(alice.publicKey()).toHex(), shared);
}

TEST(X25519, RejectsBadPublicKeys) {
    const PrivateKey key = PrivateKey::generate();
    // The first two keys miss the 32-byte length by one on either side. The third has the right
    // length, so it gets past a size check and must be refused for its result, with a different
    // code.
    struct Case {
        QByteArray publicKey;
        CryptoError::Code code;
    } cases[] = {
        {QByteArray(31, '\x09'), CryptoError::Code::incorrectKeySize},
        {QByteArray(33, '\x09'), CryptoError::Code::incorrectKeySize},
        {QByteArray(32, '\0'), CryptoError::Code::keyAgreementFailed}, // small order: all-zero secret
    };
    for (const auto& c : cases) {
        try {
            key.sharedSecret(c.publicKey);
            // Reached only when sharedSecret() did not throw. A plain EXPECT_THROW would not let
            // the error's kind be compared.
            ADD_FAILURE() << "accepted " << c.publicKey.toHex().constData();
        } catch (const CryptoError& e) {
            EXPECT_EQ(e.kind(), c.code);
        }
    }
    EXPECT_FALSE(PrivateKey::fromRawRepresentation(QByteArray(31, 'x')));
}

// RFC 5869 appendix A, test cases 1 to 3 (3: empty salt and info).
TEST(Hkdf, Rfc5869) {
    struct Case {
        QByteArray ikm, salt, info;
        int length;
        const char* prk;
        const char* okm;
    } cases[] = {
        {QByteArray(22, '\x0b'), byteRange(0x00, 0x0c), byteRange(0xf0, 0xf9), 42,
         "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {byteRange(0x00, 0x4f), byteRange(0x60, 0xaf), byteRange(0xb0, 0xff), 82,
         "06a6b88c5853361a06104c9ceb35b45cef760014904671014a193f40c15fc244",
         "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        {QByteArray(22, '\x0b'), QByteArray(), QByteArray(), 42,
         "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    for (const auto& c : cases) {
        // The two steps are checked apart, so a wrong extract can be told from a wrong expand, and
        // then the combined call. Mind the argument order: hkdfExtract takes the salt first,
        // hkdfSha256 the input key material.
        const QByteArray prk = crypto::hkdfExtract(c.salt, c.ikm);
        EXPECT_EQ(prk.toHex(), QByteArray(c.prk));
        EXPECT_EQ(crypto::hkdfExpand(prk, c.info, c.length).toHex(), QByteArray(c.okm));
        EXPECT_EQ(crypto::hkdfSha256(c.ikm, c.salt, c.info, c.length).toHex(), QByteArray(c.okm));
    }
    // HKDF numbers its 32-byte SHA-256 blocks with a single byte starting at 1, so 255 * 32 = 8160
    // bytes is the most it can give. 8161 must throw and 8160 must still work.
    EXPECT_THROW(crypto::hkdfExpand(QByteArray(32, 'k'), {}, 255 * 32 + 1), CryptoError);
    EXPECT_EQ(crypto::hkdfExpand(QByteArray(32, 'k'), {}, 255 * 32).size(), 255 * 32);
}

// RFC 4231 test case 2 (a key shorter than the block).
TEST(Hmac, Sha256) {
    EXPECT_EQ(crypto::hmacSha256("Jefe", "what do ya want for nothing?").toHex(),
              QByteArray("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
}

// RFC 8439 section 2.8.2.
TEST(ChaChaPoly, Rfc8439Aead) {
    const QByteArray plaintext("Ladies and Gentlemen of the class of '99: If I could offer you only one tip "
                               "for the future, sunscreen would be it.");
    const QByteArray aad = hex("50515253c0c1c2c3c4c5c6c7");
    const QByteArray key = byteRange(0x80, 0x9f);
    const QByteArray nonce = hex("070000004041424344454647");
    // The sealed form is the ciphertext followed by the tag: 48 + 48 + 18 = 114 bytes, as long as
    // the plaintext, then 16 bytes of tag on the last line.
    const QByteArray expected = hex(
        "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b"
        "1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc"
        "3ff4def08e4b7a9de576d26586cec64b6116"
        "1ae10b594f09e26a7e902ecbd0600691");
    EXPECT_EQ(crypto::chachaPolySeal(key, nonce, plaintext, aad).toHex(), expected.toHex());
    EXPECT_EQ(crypto::chachaPolyOpen(key, nonce, expected, aad), plaintext);
    // The additional data is not encrypted but is covered by the tag, so opening with other data
    // must throw rather than return the plaintext.
    EXPECT_THROW(crypto::chachaPolyOpen(key, nonce, expected, QByteArray("other")), CryptoError);
}

} // namespace
} // namespace vm
