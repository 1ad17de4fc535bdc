#pragma once

// The signed update feed: a JSON document {"feed": base64 of the feed's JSON bytes,
// "signature": base64 of their Ed25519 signature}. The feed's JSON is
// {"version": "1.2.0", "build": 12, "download": "https://..."}; only a feed signed by the key the
// build names is read at all.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace vm {

struct UpdateFeed {
    QString version;
    qint64 build = 0;
    QUrl download; // http or https only

    // The signed document for this feed (tests and the release tooling).
    QByteArray sign(const QByteArray& secretKey) const;
};

// The feed, or none with `why` set: not a document, no or a bad signature, a malformed feed.
std::optional<UpdateFeed> openUpdateFeed(const QByteArray& document, const QByteArray& publicKey,
                                         QString* why = nullptr);

// A base64 public key as the build names it: 32 bytes, or empty when absent or malformed.
QByteArray updatePublicKey(const QString& base64);

} // namespace vm
