/*
 * Writes and reads an update feed wrapped in a signed JSON envelope. Signing serializes the feed
 * once, signs those bytes and stores the same bytes as base64; opening decodes them, verifies the
 * signature over them and only then parses them. Because the exact bytes travel, key order and
 * spacing need not be reproduced by the reader. The public key passed to opening must be raw
 * bytes, which the base64 key decoder produces.
 */
#include "platform/update_feed.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <sodium.h>

namespace vm {

namespace {

// Lets each failed check end in one return statement; a caller that passes no `why` still gets the
// empty result.
std::optional<UpdateFeed> refuse(QString* why, const QString& reason) {
    if (why)
        *why = reason;
    return std::nullopt;
}

} // namespace

QByteArray UpdateFeed::sign(const QByteArray& secretKey) const {
    QJsonObject feed{{QStringLiteral("version"), version},
                     {QStringLiteral("build"), build},
                     {QStringLiteral("download"), download.toString()}};
    const QByteArray bytes = QJsonDocument(feed).toJson(QJsonDocument::Compact);
    QByteArray signature(crypto_sign_BYTES, '\0');
    // libsodium takes only a pointer to the key and reads a fixed length from it, so the size is
    // checked first. With any other size the signature field keeps its zero fill.
    if (secretKey.size() == crypto_sign_SECRETKEYBYTES) {
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size(),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
    }
    QJsonObject document{{QStringLiteral("feed"), QString::fromLatin1(bytes.toBase64())},
                         {QStringLiteral("signature"), QString::fromLatin1(signature.toBase64())}};
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

std::optional<UpdateFeed> openUpdateFeed(const QByteArray& document, const QByteArray& publicKey,
                                         QString* why) {
    // sodium_init returns 0 the first time and 1 when already initialized, so only a negative
    // result is a failure and repeated calls are fine.
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || sodium_init() < 0)
        return refuse(why, QStringLiteral("no usable release key"));
    // Input that is not a JSON object becomes an empty object here, so it ends at the "not a feed"
    // check.
    const QJsonObject outer = QJsonDocument::fromJson(document).object();
    const auto feedText = outer.value(QStringLiteral("feed"));
    const auto signatureText = outer.value(QStringLiteral("signature"));
    if (!feedText.isString())
        return refuse(why, QStringLiteral("not a feed"));
    if (!signatureText.isString())
        return refuse(why, QStringLiteral("unsigned"));
    // Without this flag Qt skips characters outside the base64 alphabet; with it, such text is an
    // error.
    const auto strict = QByteArray::AbortOnBase64DecodingErrors;
    const auto feed = QByteArray::fromBase64Encoding(feedText.toString().toLatin1(), strict);
    const auto signature = QByteArray::fromBase64Encoding(signatureText.toString().toLatin1(), strict);
    // The verifier is given no signature length, so a shorter one must be stopped here.
    if (!feed || !signature || signature.decoded.size() != crypto_sign_BYTES)
        return refuse(why, QStringLiteral("malformed signature"));
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.decoded.constData()),
                                    reinterpret_cast<const unsigned char*>(feed.decoded.constData()),
                                    feed.decoded.size(),
                                    reinterpret_cast<const unsigned char*>(publicKey.constData())) != 0)
        return refuse(why, QStringLiteral("bad signature"));
    const QJsonObject json = QJsonDocument::fromJson(feed.decoded).object();
    UpdateFeed result;
    result.version = json.value(QStringLiteral("version")).toString();
    // A build that is missing, not a number or fractional (12.5) becomes -1 and is refused below,
    // while 0 is accepted.
    result.build = json.value(QStringLiteral("build")).toInteger(-1);
    result.download = QUrl(json.value(QStringLiteral("download")).toString(), QUrl::StrictMode);
    const QString scheme = result.download.scheme();
    if (result.version.isEmpty() || result.build < 0 || !result.download.isValid() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return refuse(why, QStringLiteral("malformed feed"));
    return result;
}

QByteArray updatePublicKey(const QString& base64) {
    // Surrounding whitespace, such as a final newline, is trimmed first because strict decoding
    // would reject it.
    const auto key = QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    if (!key || key.decoded.size() != crypto_sign_PUBLICKEYBYTES)
        return {};
    return key.decoded;
}

} // namespace vm
