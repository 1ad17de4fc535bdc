#pragma once

#include "platform/crypto.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace vm {

// The HKDF context label of the pair key. Both partners must use the same one: changing it
// changes every pair key.
inline constexpr char pairKeyLabel[] = "vm-pair-key";
static_assert(sizeof(pairKeyLabel) - 1 == 11, "the pair-key label is 11 ASCII characters");

// Sealed payloads are nonce(12) ‖ ciphertext ‖ tag(16).
inline constexpr qsizetype sealOverhead = crypto::nonceBytes + crypto::tagBytes;

// Fills nonces. Tests inject a fixed one; the app uses systemRandom().
using RandomSource = std::function<QByteArray(qsizetype count)>;
RandomSource systemRandom();

// The symmetric key of a pairing: X25519 of my private key with the partner's raw 32-byte public
// key, then HKDF-SHA256 with the pairing code's UTF-8 bytes as salt and pairKeyLabel as info.
// Throws CryptoError for a public key of the wrong size or one of small order.
SymmetricKey pairKey(const PrivateKey& mine, const QByteArray& partnerPublicKey, const QString& code);

// ChaCha20-Poly1305 with a fresh nonce from `random` and no associated data. Throws
// CryptoError(incorrectParameterSize) if `random` does not give 12 bytes.
QByteArray seal(const QByteArray& plaintext, const SymmetricKey& key,
                const RandomSource& random = systemRandom());

// Opens what seal() made. Throws CryptoError: incorrectParameterSize for fewer than 28 bytes,
// authenticationFailure for a wrong key or any changed byte.
QByteArray openSealed(const QByteArray& sealed, const SymmetricKey& key);

} // namespace vm
