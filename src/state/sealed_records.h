#pragma once

// Records as they cross to the partner: JSON sealed with the pair key.

#include "platform/crypto.h"
#include "platform/error.h"
#include "store/sealing.h"

#include <QByteArray>
#include <QString>

namespace vm {

// A record from the partner that opened but could not be read.
class RecordError : public Error {
public:
    enum Code { unreadable = 1 };
    static constexpr const char* domainName = "VelmarinRecord";
    explicit RecordError(const QString& description)
        : Error(QString::fromLatin1(domainName), unreadable, description) {}
};

// Opens sealed JSON and decodes it; throws CryptoError or RecordError.
template <class R>
R openRecord(const SymmetricKey& key, const QByteArray& sealed) {
    const QByteArray json = openSealed(sealed, key);
    QString error;
    std::optional<R> record = R::fromJson(json, &error);
    if (!record)
        throw RecordError(QStringLiteral("The record could not be read: ") + error);
    return std::move(*record);
}

template <class R>
QByteArray sealRecord(const SymmetricKey& key, const R& record) {
    return seal(record.toJson(), key);
}

} // namespace vm
