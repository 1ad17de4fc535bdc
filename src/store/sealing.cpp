/*
 * Derives the key of a pairing and uses such keys to seal and open payloads. seal() puts the nonce
 * in front of the cipher output and openSealed() cuts at the same place, so the two must change
 * together.
 */
#include "store/sealing.h"

namespace vm {

RandomSource systemRandom() {
    return [](qsizetype count) { return crypto::randomBytes(count); };
}

// The code is used exactly as given: a difference in case or spacing yields another key.
SymmetricKey pairKey(const PrivateKey& mine, const QByteArray& partnerPublicKey, const QString& code) {
    const QByteArray shared = mine.sharedSecret(partnerPublicKey);
    return SymmetricKey(crypto::hkdfSha256(shared, code.toUtf8(), QByteArray(pairKeyLabel), crypto::keyBytes));
}

QByteArray seal(const QByteArray& plaintext, const SymmetricKey& key, const RandomSource& random) {
    const QByteArray nonce = random(crypto::nonceBytes);
    if (nonce.size() != crypto::nonceBytes)
        throw CryptoError(CryptoError::Code::incorrectParameterSize,
                          QStringLiteral("the random source gave %1 bytes for a nonce").arg(nonce.size()));
    return nonce + crypto::chachaPolySeal(key.bytes(), nonce, plaintext);
}

QByteArray openSealed(const QByteArray& sealed, const SymmetricKey& key) {
    // Must precede the cuts below, which need that many bytes. An empty plaintext seals to exactly
    // 28 bytes and passes.
    if (sealed.size() < sealOverhead)
        throw CryptoError(CryptoError::Code::incorrectParameterSize,
                          QStringLiteral("sealed payload of %1 bytes is shorter than %2").arg(sealed.size()).arg(sealOverhead));
    return crypto::chachaPolyOpen(key.bytes(), sealed.first(crypto::nonceBytes), sealed.sliced(crypto::nonceBytes));
}

} // namespace vm
