#pragma once

#include "platform/crypto.h"
#include "platform/keychain.h"
#include "platform/settings.h"
#include "platform/task.h"

#include <QByteArray>
#include <QString>
#include <concepts>
#include <exception>
#include <memory>
#include <map>
#include <optional>

namespace vm {

// A record the store can keep: it encodes itself as JSON and decodes from it (nothing on
// failure). An encoder may signal failure with an empty result or an empty optional.
template <typename T>
concept JsonRecord = requires(const T& value, const QByteArray& json) {
    { T::fromJson(json) } -> std::same_as<std::optional<T>>;
    value.toJson();
};

// The app's persistent settings, its identity and its keys. A small handle: copies reach the
// same settings and keychain.
class LocalStore {
public:
    // Settings keys the store reads and writes itself.
    struct Key {
        static constexpr const char* myId = "myId";
        static constexpr const char* privateKey = "privateKey";
        static constexpr const char* accountToken = "accountToken";
        static constexpr const char* bannerStartedAt = "bannerStartedAt";
        static constexpr const char* hiddenUntil = "hiddenUntil";
        static constexpr const char* togetherSince = "togetherSince";
        static constexpr const char* showsMoodWord = "showsMoodWord";
        static constexpr const char* myOutbox = "myOutbox";
        static constexpr const char* savedOutbox = "savedOutbox";
        static constexpr const char* banner = "banner";
        static constexpr const char* pairing = "pairing";
        static constexpr const char* pendingInvite = "pendingInvite";
    };
    static constexpr const char* appKeychainService = "Velmarin";

    // The app's store: the settings file, the system keychain and the service "Velmarin".
    static LocalStore standard();

    // With a keychain service the keys live in `keychain`; without one, in the settings.
    LocalStore(Settings defaults, std::shared_ptr<Keychain> keychain, std::optional<QString> keychainService);
    explicit LocalStore(Settings defaults);

    const Settings& defaults() const { return defaults_; }
    const std::optional<QString>& keychainService() const { return keychainService_; }

    // This machine's id: an uppercase UUID, made and kept on the first read.
    QString myId() const;

    // This machine's key-agreement key, made and kept on the first read. Throws KeychainError
    // when a key may exist but cannot be read (it is never replaced then), and when a new key
    // could not be kept anywhere (it is never handed out then).
    PrivateKey privateKey() const;
    // The same for task code: a keychain that must wait for its answer suspends the task
    // rather than blocking it. Throws like privateKey().
    Task<PrivateKey> loadPrivateKey() const;

    // The 32-byte secret that identifies this install to the cloud, made once and kept like
    // the private key (same errors). Never log it.
    QByteArray accountToken() const;

    // Reads the keys the launch needs (the account token; the private key too once paired)
    // without blocking: a keychain that must wait for its answer suspends the task. A key read
    // (or made) here is not asked for again by privateKey() or accountToken(); one that could
    // not be read fails the next synchronous read of it at once, with the same reason, instead
    // of waiting on the keychain a second time. Never throws.
    Task<void> readKeysAhead() const;

    std::optional<Date> bannerStartedAt() const { return defaults_.date(Key::bannerStartedAt); }
    std::optional<Date> hiddenUntil() const { return defaults_.date(Key::hiddenUntil); }
    std::optional<Date> togetherSince() const { return defaults_.date(Key::togetherSince); }
    bool showsMoodWord() const { return defaults_.boolean(Key::showsMoodWord).value_or(true); }

    // Writers of the same keys; an absent date removes its key.
    void setBannerStartedAt(std::optional<Date> date) const { setOptionalDate(Key::bannerStartedAt, date); }
    void setHiddenUntil(std::optional<Date> date) const { setOptionalDate(Key::hiddenUntil, date); }
    void setTogetherSince(std::optional<Date> date) const { setOptionalDate(Key::togetherSince, date); }
    void setShowsMoodWord(bool shows) const { defaults_.setBoolean(Key::showsMoodWord, shows); }

    // Stores the record's JSON under `key`; an absent value removes the key. When the record cannot be
    // encoded, the stored value is kept and the failure logged.
    template <JsonRecord T>
    void save(const std::optional<T>& value, const QString& key) const;
    template <JsonRecord T>
    void save(const T& value, const QString& key) const { save(std::optional<T>(value), key); }

    // The record stored under `key`; nothing when absent, not data, or not decodable (the
    // stored value is left as it is).
    template <JsonRecord T>
    std::optional<T> load(const QString& key) const;

private:
    void setOptionalDate(const char* key, std::optional<Date> date) const;
    void saveEncoded(const QString& key, const std::optional<QByteArray>& json) const;
    QByteArray keptSecret(const char* name, bool (*valid)(const QByteArray&),
                          QByteArray (*make)()) const;
    Task<QByteArray> keptSecretAsync(const char* name, bool (*valid)(const QByteArray&),
                                     QByteArray (*make)()) const;
    // The secret from what the store answered: the one kept, or a new one made and kept.
    QByteArray settleSecret(const QString& account, KeychainItem item, bool (*valid)(const QByteArray&),
                            QByteArray (*make)()) const;
    bool somethingDependsOnKeys() const;

    // Keys read (or made) ahead, and the failures of a read ahead not yet handed to a
    // synchronous reader; shared by every copy of the store.
    struct KeptSecrets {
        std::map<QString, QByteArray> found;
        std::map<QString, QString> failed; // why, by account
    };

    Settings defaults_;
    std::shared_ptr<Keychain> keychain_;
    std::optional<QString> keychainService_;
    std::shared_ptr<KeptSecrets> kept_ = std::make_shared<KeptSecrets>();
};

namespace detail {

// The record's JSON, or nothing when encoding failed.
template <JsonRecord T>
std::optional<QByteArray> encodeRecord(const T& value) {
    try {
        auto json = value.toJson();
        if constexpr (requires { json.has_value(); }) {
            if (!json || json->isEmpty())
                return std::nullopt;
            return QByteArray(*json);
        } else {
            if (json.isEmpty())
                return std::nullopt;
            return QByteArray(json);
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace detail

template <JsonRecord T>
void LocalStore::save(const std::optional<T>& value, const QString& key) const {
    if (!value) {
        defaults_.remove(key);
        return;
    }
    saveEncoded(key, detail::encodeRecord(*value));
}

template <JsonRecord T>
std::optional<T> LocalStore::load(const QString& key) const {
    const std::optional<QByteArray> data = defaults_.data(key);
    if (!data)
        return std::nullopt;
    try {
        return T::fromJson(*data);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace vm
