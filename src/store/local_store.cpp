#include "store/local_store.h"

#include "platform/platform_log.h"

#include <QUuid>

namespace vm {
namespace {

bool isKeySized(const QByteArray& data) {
    return data.size() == crypto::keyBytes;
}

QByteArray newSecret() {
    return crypto::randomBytes(crypto::keyBytes);
}

} // namespace

LocalStore LocalStore::standard() {
    return LocalStore(Settings::standard(), Keychain::system(), QString::fromLatin1(appKeychainService));
}

LocalStore::LocalStore(Settings defaults, std::shared_ptr<Keychain> keychain, std::optional<QString> keychainService)
    : defaults_(std::move(defaults)), keychain_(std::move(keychain)), keychainService_(std::move(keychainService)) {
    if (keychainService_ && !keychain_)
        keychainService_.reset();
}

LocalStore::LocalStore(Settings defaults) : LocalStore(std::move(defaults), nullptr, std::nullopt) {}

QString LocalStore::myId() const {
    if (auto id = defaults_.string(Key::myId))
        return *id;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    defaults_.setString(Key::myId, id);
    return id;
}

PrivateKey LocalStore::privateKey() const {
    // Any 32 bytes make a key, so validity is the size.
    return *PrivateKey::fromRawRepresentation(keptSecret(Key::privateKey, isKeySized, newSecret));
}

QByteArray LocalStore::accountToken() const {
    return keptSecret(Key::accountToken, isKeySized, newSecret);
}

bool LocalStore::somethingDependsOnKeys() const {
    return defaults_.contains(Key::pairing) || defaults_.contains(Key::pendingInvite);
}

// Reads the secret `name`; makes and keeps a new one only when the store says there is none
// (or what it holds is malformed). A secret that exists but cannot be read is never replaced:
// a partner may already hold its public half. A new secret that cannot be kept is never
// handed out. Secrets themselves are never logged.
QByteArray LocalStore::keptSecret(const char* name, bool (*valid)(const QByteArray&), QByteArray (*make)()) const {
    const QString account = QString::fromLatin1(name);
    if (keychainService_) {
        if (auto it = kept_->found.find(account); it != kept_->found.end())
            return it->second;
        if (auto it = kept_->failed.find(account); it != kept_->failed.end()) {
            const QString why = it->second; // logged when the read ahead failed
            kept_->failed.erase(it);
            throw KeychainError(KeychainError::Code::unreadable, why);
        }
    }
    KeychainItem item;
    if (keychainService_)
        item = keychain_->read(keychainQuery(*keychainService_, account));
    else if (auto data = defaults_.data(account))
        item = {KeychainItem::Status::found, *data, {}};
    return settleSecret(account, std::move(item), valid, make);
}

Task<QByteArray> LocalStore::keptSecretAsync(const char* name, bool (*valid)(const QByteArray&),
                                             QByteArray (*make)()) const {
    // A copy: the handle that started the read may be gone when it ends.
    const LocalStore self = *this;
    if (!self.keychainService_)
        co_return self.keptSecret(name, valid, make);
    // One read at a time, so two readers that find no secret cannot both make one.
    static TaskGate gate;
    const TaskGate::Pass pass = co_await gate.enter();
    const QString account = QString::fromLatin1(name);
    if (auto it = self.kept_->found.find(account); it != self.kept_->found.end())
        co_return it->second;
    KeychainItem item = co_await self.keychain_->readAsync(keychainQuery(*self.keychainService_, account));
    const bool none = item.status == KeychainItem::Status::missing ||
                      (item.status == KeychainItem::Status::found && !valid(item.data));
    if (!none)
        co_return self.settleSecret(account, std::move(item), valid, make); // kept, or throws
    // No usable secret: read again and make one in a single blocking step, so a secret stored
    // meanwhile is found, not replaced. This happens once per install.
    co_return self.keptSecret(name, valid, make);
}

Task<void> LocalStore::readKeysAhead() const {
    const LocalStore self = *this; // the handle that started the read may be gone when it ends
    if (!self.keychainService_)
        co_return;
    self.kept_->failed.clear();
    std::vector<const char*> names{Key::accountToken};
    if (self.defaults_.contains(Key::pairing))
        names.push_back(Key::privateKey);
    for (const char* name : names) {
        try {
            self.kept_->found[QString::fromLatin1(name)] = co_await self.keptSecretAsync(name, isKeySized, newSecret);
        } catch (const KeychainError& error) {
            self.kept_->failed[QString::fromLatin1(name)] = error.description();
        }
    }
}

Task<PrivateKey> LocalStore::loadPrivateKey() const {
    co_return *PrivateKey::fromRawRepresentation(co_await keptSecretAsync(Key::privateKey, isKeySized, newSecret));
}

QByteArray LocalStore::settleSecret(const QString& account, KeychainItem item, bool (*valid)(const QByteArray&),
                                    QByteArray (*make)()) const {
    switch (item.status) {
    case KeychainItem::Status::found:
        if (valid(item.data))
            return item.data;
        platformLog(QStringLiteral("store: the stored %1 is malformed (%2 bytes); making a new one")
                        .arg(account)
                        .arg(item.data.size()));
        break;
    case KeychainItem::Status::missing:
        if (somethingDependsOnKeys())
            platformLog(QStringLiteral("store: no %1 found although a pairing is stored; making a new one, "
                                       "so the partner must pair again")
                            .arg(account));
        break;
    case KeychainItem::Status::noService:
    case KeychainItem::Status::unreadable:
        platformLog(QStringLiteral("store: %1 FAILED to read, not replacing it: %2").arg(account, item.detail));
        throw KeychainError(KeychainError::Code::unreadable,
                            QStringLiteral("%1 cannot be read: %2").arg(account, item.detail));
    }

    const QByteArray secret = make();
    try {
        if (keychainService_) {
            keychainWrite(*keychain_, secret, *keychainService_, account);
        } else if (!defaults_.setData(account, secret)) {
            throw KeychainError(KeychainError::Code::writeFailed,
                                QStringLiteral("the settings file could not be written"));
        }
    } catch (const KeychainError& error) {
        platformLog(QStringLiteral("store: a new %1 could not be kept: %2").arg(account, error.description()));
        throw;
    }
    return secret;
}

void LocalStore::setOptionalDate(const char* key, std::optional<Date> date) const {
    if (date)
        defaults_.setDate(key, *date);
    else
        defaults_.remove(key);
}

void LocalStore::saveEncoded(const QString& key, const std::optional<QByteArray>& json) const {
    if (!json) {
        // Removing the old value would lose it (an outbox's counters, say); keep it.
        platformLog(QStringLiteral("store: save FAILED for %1: the record could not be encoded; "
                                   "the stored value is kept")
                        .arg(key));
        return;
    }
    defaults_.setData(key, *json);
}

} // namespace vm
