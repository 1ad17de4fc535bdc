#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <optional>

namespace vm::cloud {

// An account token is 32 to 128 characters of the base64url alphabet. The service keeps only
// its SHA-256, which is the account's identity; the token itself is never stored or logged.
inline std::optional<QString> accountForToken(QByteArrayView token) {
    if (token.size() < 32 || token.size() > 128)
        return std::nullopt;
    for (char c : token) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_';
        if (!ok)
            return std::nullopt;
    }
    return QString::fromLatin1(QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex());
}

// The account of an "Authorization: Bearer <token>" header value.
inline std::optional<QString> accountForHeader(const QByteArray& header) {
    static constexpr QByteArrayView prefix = "Bearer ";
    if (!header.startsWith(prefix))
        return std::nullopt;
    return accountForToken(QByteArrayView(header).sliced(prefix.size()));
}

} // namespace vm::cloud
