/*
 * Checks that both ends of a pair derive one symmetric key from their own private key, the
 * partner's public key and a shared code, and that sealed data keeps a fixed byte layout. The
 * fixture takes its key from that same derivation, so the sealing tests also depend on pairKey.
 * They round-trip payloads, compare one result made with a known nonce against the underlying
 * cipher, and match each rejected payload to its error code.
 */
#include "store/sealing.h"

#include <gtest/gtest.h>

namespace vm {
namespace {

PrivateKey keyFromHex(const char* hex) {
    // The hex must decode to a valid raw key, because the result is dereferenced directly, during
    // static initialisation and before any test runs.
    return *PrivateKey::fromRawRepresentation(QByteArray::fromHex(hex));
}

// The two private keys of RFC 7748 section 6.1.
const PrivateKey alice = keyFromHex("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb");
const PrivateKey bob = keyFromHex("5dafade0eaed6963904de9d7bc9a6208e7f665b912b9747ce6c2049c571ebee6");

TEST(PairKey, BothSidesDeriveTheSameKeyForTheSameCode) {
    const SymmetricKey mine = pairKey(alice, bob.publicKey(), "ABC123");
    EXPECT_EQ(mine, pairKey(bob, alice.publicKey(), "ABC123"));
    // Fixed: both machines of a pair must keep deriving this from these inputs.
    EXPECT_EQ(mine.bytes().toHex(), QByteArray("fdc64a9176dd54cddc08b391fb0d907547c7faf5273f323b52199400f2a4339c"));

    EXPECT_NE(mine, pairKey(alice, bob.publicKey(), "ABC124"));
    EXPECT_NE(mine, pairKey(alice, PrivateKey::generate().publicKey(), "ABC123"));

    const PrivateKey a = PrivateKey::generate(), b = PrivateKey::generate();
    EXPECT_EQ(pairKey(a, b.publicKey(), "Q7X2M9"), pairKey(b, a.publicKey(), "Q7X2M9"));
}

TEST(PairKey, RejectsAPartnerKeyThatIsNoKey) {
    // The first two have the wrong length. 32 zero bytes have the right one but give an all-zero
    // X25519 shared secret, so a length check alone would not satisfy this test.
    for (const QByteArray& partner : {QByteArray(), QByteArray(31, '\x09'), QByteArray(32, '\0')})
        EXPECT_THROW(pairKey(alice, partner, "ABC123"), CryptoError) << partner.size();
}

class Sealing : public ::testing::Test {
protected:
    const SymmetricKey key = pairKey(alice, bob.publicKey(), "ABC123");
};

TEST_F(Sealing, SealsToNonceCiphertextTagAndOpensBack) {
    for (const QByteArray& plaintext : {QByteArray(), QByteArray("{\"emojisSent\":3}"), QByteArray(70000, '\xa5')}) {
        const QByteArray sealed = seal(plaintext, key);
        // 12 bytes of nonce plus 16 of tag, so the empty plaintext still seals to 28 bytes.
        EXPECT_EQ(sealed.size(), plaintext.size() + 28);
        EXPECT_EQ(openSealed(sealed, key), plaintext);
        const QByteArray again = seal(plaintext, key);
        EXPECT_NE(again.first(12), sealed.first(12)); // a fresh nonce every time
        EXPECT_EQ(openSealed(again, key), plaintext);
    }

    const QByteArray nonce = QByteArray::fromHex("000102030405060708090a0b");
    const QByteArray sealed = seal("hello", key, [&](qsizetype n) { return nonce.first(n); });
    EXPECT_EQ(sealed.first(12), nonce);
    EXPECT_EQ(sealed.sliced(12), crypto::chachaPolySeal(key.bytes(), nonce, "hello"));
    // A nonce source that returns 8 bytes, not the count it was asked for, must be refused.
    EXPECT_THROW(seal("hello", key, [](qsizetype) { return QByteArray(8, 'n'); }), CryptoError);
}

TEST_F(Sealing, OpeningFailsOnShortChangedOrForeignPayloads) {
    const QByteArray sealed = seal("the whole outbox", key);
    const SymmetricKey otherKey = pairKey(alice, bob.publicKey(), "ZZZ999");

    struct Case {
        QByteArray payload;
        const SymmetricKey* key;
        CryptoError::Code code;
    };
    // 27 bytes cannot hold a nonce and a tag, so the size is at fault. 28 bytes can, with an empty
    // ciphertext between them, so that cut is only caught by the tag.
    std::vector<Case> cases = {
        {QByteArray(), &key, CryptoError::Code::incorrectParameterSize},
        {sealed.first(27), &key, CryptoError::Code::incorrectParameterSize},
        {sealed.first(28), &key, CryptoError::Code::authenticationFailure},
        {sealed, &otherKey, CryptoError::Code::authenticationFailure},
        {sealed + 'x', &key, CryptoError::Code::authenticationFailure},
    };
    // The 16-byte plaintext seals to 44 bytes, so this adds 44 cases covering nonce, ciphertext
    // and tag.
    for (qsizetype i = 0; i < sealed.size(); ++i) {
        QByteArray flipped = sealed;
        flipped[i] = char(flipped[i] ^ 0x01);
        cases.push_back({flipped, &key, CryptoError::Code::authenticationFailure});
    }
    for (const auto& c : cases) {
        try {
            openSealed(c.payload, *c.key);
            ADD_FAILURE() << "opened " << c.payload.toHex().constData();
        } catch (const CryptoError& e) {
            EXPECT_EQ(e.kind(), c.code) << c.payload.toHex().constData();
            EXPECT_EQ(e.domain(), "vm.CryptoError");
        }
    }
}

} // namespace
} // namespace vm
