/*
 * Wraps libsodium's random bytes, HMAC-SHA256, X25519 and ChaCha20-Poly1305 in functions on
 * QByteArray, and builds HKDF on top of the HMAC. Functions that call these primitives run
 * initialize() first, and keys and nonces of fixed size are checked beforehand, because the
 * library gets bare pointers for them. Failures surface as CryptoError. PrivateKey leaves its
 * curve arithmetic to these functions.
 */
#include "platform/crypto.h"

#include <sodium.h>

#include <mutex>

namespace vm {
namespace crypto {
namespace {

const unsigned char* bytesOf(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

// data() detaches a shared array first, so writing through this pointer leaves other copies
// untouched.
unsigned char* bytesOf(QByteArray& data) {
    return reinterpret_cast<unsigned char*>(data.data());
}

void requireSize(const QByteArray& data, qsizetype size, CryptoError::Code code, const char* what) {
    if (data.size() != size)
        throw CryptoError(code, QStringLiteral("%1 must be %2 bytes, got %3")
                                    .arg(QLatin1String(what))
                                    .arg(size)
                                    .arg(data.size()));
}

} // namespace

// sodium_init() returns 1 when the library was already started, hence the test for >= 0. A failure
// is remembered: later calls throw without a new try.
void initialize() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    if (!ready)
        throw CryptoError(CryptoError::Code::unavailable, QStringLiteral("libsodium failed to start"));
}

QByteArray randomBytes(qsizetype count) {
    initialize();
    QByteArray out(count, Qt::Uninitialized);
    randombytes_buf(out.data(), static_cast<size_t>(count));
    return out;
}

QByteArray hmacSha256(const QByteArray& key, const QByteArray& message) {
    initialize();
    // The streaming form takes a key of any length, where the one-shot call expects exactly 32
    // bytes.
    crypto_auth_hmacsha256_state state;
    QByteArray mac(crypto_auth_hmacsha256_BYTES, Qt::Uninitialized);
    crypto_auth_hmacsha256_init(&state, bytesOf(key), static_cast<size_t>(key.size()));
    crypto_auth_hmacsha256_update(&state, bytesOf(message), static_cast<unsigned long long>(message.size()));
    crypto_auth_hmacsha256_final(&state, bytesOf(mac));
    // The state is derived from the key. A plain memset just before the return could be optimised
    // away; this call is not.
    sodium_memzero(&state, sizeof state);
    return mac;
}

QByteArray hkdfExtract(const QByteArray& salt, const QByteArray& inputKeyMaterial) {
    const QByteArray key = salt.isEmpty() ? QByteArray(crypto_auth_hmacsha256_BYTES, '\0') : salt;
    return hmacSha256(key, inputKeyMaterial);
}

// Each block is the HMAC of the previous block, info and a one-byte counter starting at 1, which
// caps the output at 255 * 32 = 8160 bytes. For length 42, two blocks make 64 bytes and the last
// 22 are cut; length 0 gives an empty array.
QByteArray hkdfExpand(const QByteArray& pseudoRandomKey, const QByteArray& info, qsizetype length) {
    constexpr qsizetype hashLength = crypto_auth_hmacsha256_BYTES;
    if (length < 0 || length > 255 * hashLength)
        throw CryptoError(CryptoError::Code::incorrectParameterSize,
                          QStringLiteral("HKDF output length %1 out of range").arg(length));
    QByteArray okm;
    okm.reserve(length);
    QByteArray block;
    for (int counter = 1; okm.size() < length; ++counter) {
        block = hmacSha256(pseudoRandomKey, block + info + char(counter));
        okm += block;
    }
    okm.truncate(length);
    return okm;
}

// The key material comes first here but second in hkdfExtract(). Both are QByteArray, so a swap
// would compile and silently give a different result.
QByteArray hkdfSha256(const QByteArray& inputKeyMaterial, const QByteArray& salt,
                      const QByteArray& info, qsizetype length) {
    return hkdfExpand(hkdfExtract(salt, inputKeyMaterial), info, length);
}

// Returns the raw curve output, with no hashing or key derivation applied. libsodium reports an
// all-zero result as an error, which is what a small-order public key produces.
QByteArray x25519(const QByteArray& scalar, const QByteArray& uCoordinate) {
    initialize();
    requireSize(scalar, crypto_scalarmult_SCALARBYTES, CryptoError::Code::incorrectKeySize, "private key");
    requireSize(uCoordinate, crypto_scalarmult_BYTES, CryptoError::Code::incorrectKeySize, "public key");
    QByteArray out(crypto_scalarmult_BYTES, Qt::Uninitialized);
    if (crypto_scalarmult(bytesOf(out), bytesOf(scalar), bytesOf(uCoordinate)) != 0)
        throw CryptoError(CryptoError::Code::keyAgreementFailed,
                          QStringLiteral("key agreement failed: the public key is of small order"));
    return out;
}

QByteArray x25519Base(const QByteArray& scalar) {
    initialize();
    requireSize(scalar, crypto_scalarmult_SCALARBYTES, CryptoError::Code::incorrectKeySize, "private key");
    QByteArray out(crypto_scalarmult_BYTES, Qt::Uninitialized);
    if (crypto_scalarmult_base(bytesOf(out), bytesOf(scalar)) != 0)
        throw CryptoError(CryptoError::Code::keyAgreementFailed, QStringLiteral("public key derivation failed"));
    return out;
}

// The result is the ciphertext followed by the 16-byte tag, so 5 bytes of plaintext give 21. The
// nonce is not included: the opening side needs it separately, along with the same associated
// data, and it must not repeat under one key.
QByteArray chachaPolySeal(const QByteArray& key, const QByteArray& nonce, const QByteArray& plaintext,
                          const QByteArray& associatedData) {
    initialize();
    requireSize(key, crypto_aead_chacha20poly1305_ietf_KEYBYTES, CryptoError::Code::incorrectKeySize, "key");
    requireSize(nonce, crypto_aead_chacha20poly1305_ietf_NPUBBYTES,
                CryptoError::Code::incorrectParameterSize, "nonce");
    QByteArray out(plaintext.size() + crypto_aead_chacha20poly1305_ietf_ABYTES, Qt::Uninitialized);
    unsigned long long written = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(
        bytesOf(out), &written, bytesOf(plaintext), static_cast<unsigned long long>(plaintext.size()),
        bytesOf(associatedData), static_cast<unsigned long long>(associatedData.size()), nullptr,
        bytesOf(nonce), bytesOf(key));
    out.truncate(static_cast<qsizetype>(written));
    return out;
}

QByteArray chachaPolyOpen(const QByteArray& key, const QByteArray& nonce, const QByteArray& ciphertextAndTag,
                          const QByteArray& associatedData) {
    initialize();
    requireSize(key, crypto_aead_chacha20poly1305_ietf_KEYBYTES, CryptoError::Code::incorrectKeySize, "key");
    requireSize(nonce, crypto_aead_chacha20poly1305_ietf_NPUBBYTES,
                CryptoError::Code::incorrectParameterSize, "nonce");
    // Keeps the output size below from going negative; exactly 16 bytes pass and can open to an
    // empty plaintext.
    if (ciphertextAndTag.size() < crypto_aead_chacha20poly1305_ietf_ABYTES)
        throw CryptoError(CryptoError::Code::incorrectParameterSize,
                          QStringLiteral("sealed data shorter than its tag"));
    QByteArray out(ciphertextAndTag.size() - crypto_aead_chacha20poly1305_ietf_ABYTES, Qt::Uninitialized);
    unsigned long long written = 0;
    if (crypto_aead_chacha20poly1305_ietf_decrypt(
            bytesOf(out), &written, nullptr, bytesOf(ciphertextAndTag),
            static_cast<unsigned long long>(ciphertextAndTag.size()), bytesOf(associatedData),
            static_cast<unsigned long long>(associatedData.size()), bytesOf(nonce), bytesOf(key)) != 0)
        throw CryptoError(CryptoError::Code::authenticationFailure, QStringLiteral("authentication failed"));
    out.truncate(static_cast<qsizetype>(written));
    return out;
}

} // namespace crypto

// Random bytes need no further shaping, since X25519 clamps the scalar when it is used.
PrivateKey PrivateKey::generate() {
    return PrivateKey(crypto::randomBytes(crypto::keyBytes));
}

std::optional<PrivateKey> PrivateKey::fromRawRepresentation(const QByteArray& raw) {
    if (raw.size() != crypto::keyBytes)
        return std::nullopt;
    return PrivateKey(raw);
}

// Derived anew from the private bytes at each call, not cached.
QByteArray PrivateKey::publicKey() const {
    return crypto::x25519Base(raw_);
}

QByteArray PrivateKey::sharedSecret(const QByteArray& peerPublicKey) const {
    return crypto::x25519(raw_, peerPublicKey);
}

SymmetricKey::SymmetricKey(QByteArray bytes) : bytes_(std::move(bytes)) {
    // Tests the member, as the parameter has already been moved from.
    if (bytes_.size() != crypto::keyBytes)
        throw CryptoError(CryptoError::Code::incorrectKeySize,
                          QStringLiteral("symmetric key must be 32 bytes, got %1").arg(bytes_.size()));
}

} // namespace vm
