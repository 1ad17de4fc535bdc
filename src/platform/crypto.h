#pragma once

#include "platform/error.h"

#include <QByteArray>
#include <optional>

// Thin, checked wrappers over libsodium for the primitives the app needs: X25519, HMAC-SHA256,
// HKDF-SHA256 (RFC 5869) and ChaCha20-Poly1305 in its IETF form (RFC 8439).
namespace vm {

class CryptoError : public Error {
public:
    enum class Code {
        incorrectKeySize = 1,
        incorrectParameterSize = 2,
        authenticationFailure = 3,
        keyAgreementFailed = 4,
        unavailable = 5,
    };
    static constexpr const char* errorDomain = "vm.CryptoError";

    CryptoError(Code code, const QString& description)
        : Error(errorDomain, static_cast<int>(code), description), kind_(code) {}
    Code kind() const { return kind_; }

private:
    Code kind_;
};

namespace crypto {

inline constexpr qsizetype keyBytes = 32;
inline constexpr qsizetype nonceBytes = 12;
inline constexpr qsizetype tagBytes = 16;

// Initialises libsodium once per process; every function below calls it. Throws
// CryptoError(unavailable) when the library cannot start (no usable random source).
void initialize();

QByteArray randomBytes(qsizetype count);

QByteArray hmacSha256(const QByteArray& key, const QByteArray& message);

// RFC 5869 over SHA-256. An empty salt stands for 32 zero bytes. `length` is at most 255 * 32.
QByteArray hkdfExtract(const QByteArray& salt, const QByteArray& inputKeyMaterial);
QByteArray hkdfExpand(const QByteArray& pseudoRandomKey, const QByteArray& info, qsizetype length);
QByteArray hkdfSha256(const QByteArray& inputKeyMaterial, const QByteArray& salt,
                      const QByteArray& info, qsizetype length);

// X25519 (RFC 7748): the scalar is clamped and the top bit of u ignored, as the RFC says.
// Throws incorrectKeySize for inputs that are not 32 bytes and keyAgreementFailed when the
// result is all zeros (a small-order point).
QByteArray x25519(const QByteArray& scalar, const QByteArray& uCoordinate);
QByteArray x25519Base(const QByteArray& scalar);

// ChaCha20-Poly1305 (RFC 8439). Seal returns ciphertext followed by the 16-byte tag; open
// takes the same and throws authenticationFailure when anything was changed.
QByteArray chachaPolySeal(const QByteArray& key, const QByteArray& nonce,
                          const QByteArray& plaintext, const QByteArray& associatedData = {});
QByteArray chachaPolyOpen(const QByteArray& key, const QByteArray& nonce,
                          const QByteArray& ciphertextAndTag,
                          const QByteArray& associatedData = {});

} // namespace crypto

// An X25519 key-agreement private key: any 32 bytes (clamped when used).
class PrivateKey {
public:
    static PrivateKey generate();
    // Empty unless `raw` is exactly 32 bytes.
    static std::optional<PrivateKey> fromRawRepresentation(const QByteArray& raw);

    const QByteArray& rawRepresentation() const { return raw_; }
    QByteArray publicKey() const; // raw 32 bytes

    // Shared secret with the other side's raw public key; throws CryptoError.
    QByteArray sharedSecret(const QByteArray& peerPublicKey) const;

    friend bool operator==(const PrivateKey&, const PrivateKey&) = default;

private:
    explicit PrivateKey(QByteArray raw) : raw_(std::move(raw)) {}
    QByteArray raw_;
};

// A 256-bit symmetric key.
class SymmetricKey {
public:
    // Throws CryptoError(incorrectKeySize) unless `bytes` is 32 bytes.
    explicit SymmetricKey(QByteArray bytes);
    const QByteArray& bytes() const { return bytes_; }
    friend bool operator==(const SymmetricKey&, const SymmetricKey&) = default;

private:
    QByteArray bytes_;
};

} // namespace vm
