#pragma once

#include "platform/error.h"
#include "platform/task.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

namespace vm {

class KeychainError : public Error {
public:
    enum class Code {
        unreadable = 1,  // an item may exist but could not be read
        writeFailed = 2, // the item could not be stored anywhere
    };
    static constexpr const char* errorDomain = "vm.KeychainError";

    KeychainError(Code code, const QString& description)
        : Error(errorDomain, static_cast<int>(code), description), kind_(code) {}
    Code kind() const { return kind_; }

private:
    Code kind_;
};

// The one generic-password item a service keeps under an account name.
struct KeychainQuery {
    QString service;
    QString account;
    friend bool operator==(const KeychainQuery&, const KeychainQuery&) = default;
    friend bool operator<(const KeychainQuery& a, const KeychainQuery& b) {
        return std::tie(a.service, a.account) < std::tie(b.service, b.account);
    }
};

struct KeychainItem {
    enum class Status {
        found,     // `data` holds the item
        missing,   // the store answered: there is no such item
        noService, // no store answered at all (nothing there to say whether the item exists)
        unreadable // the store answered with an error, was locked or did not answer in time
    };
    Status status = Status::missing;
    QByteArray data;
    QString detail; // why it is not found; never the secret
};

// A store of small secrets. Writes replace the item (there is never more than one per query).
class Keychain {
public:
    virtual ~Keychain() = default;
    virtual KeychainItem read(const KeychainQuery& query) = 0;
    // The same read for task code: a store that waits for an answer (the Secret Service)
    // suspends the awaiting task instead of turning the event loop inside it.
    virtual Task<KeychainItem> readAsync(KeychainQuery query) { co_return read(query); }
    // Throws KeychainError(writeFailed).
    virtual void write(const KeychainQuery& query, const QByteArray& data) = 0;

    // The app's keychain: the Secret Service, and an owner-only file in the app's data folder
    // where no Secret Service answers or it refuses a write.
    static std::shared_ptr<Keychain> system();
};

KeychainQuery keychainQuery(const QString& service, const QString& account);
// The item's data, or nothing for a missing or unreadable item.
std::optional<QByteArray> keychainRead(Keychain& keychain, const QString& service, const QString& account);
// Replaces the item; throws KeychainError.
void keychainWrite(Keychain& keychain, const QByteArray& data, const QString& service,
                   const QString& account);

// Items as files readable by their owner only, one per query, in `folder`.
class FileKeychain final : public Keychain {
public:
    explicit FileKeychain(QString folder);
    KeychainItem read(const KeychainQuery& query) override;
    void write(const KeychainQuery& query, const QByteArray& data) override;
    bool remove(const KeychainQuery& query);

    // A mark that the item was stored elsewhere (in the Secret Service), so that a later
    // absence of that service is not taken for an absent item.
    bool hasElsewhereMark(const KeychainQuery& query) const;
    void setElsewhereMark(const KeychainQuery& query);

    QString pathFor(const KeychainQuery& query) const;
    const QString& folder() const { return folder_; }

private:
    QString folder_;
};

// The Secret Service (org.freedesktop.secrets) through QtKeychain. A call ends when the job
// ends or `timeoutMs` passes, so a pending unlock prompt cannot hang the caller; a timeout reads
// as unreadable. read() and write() run a local event loop meanwhile; readAsync() suspends
// its task instead, so other tasks never run inside it.
class SecretServiceKeychain final : public Keychain {
public:
    explicit SecretServiceKeychain(int timeoutMs = 5000) : timeoutMs_(timeoutMs) {}
    KeychainItem read(const KeychainQuery& query) override;
    Task<KeychainItem> readAsync(KeychainQuery query) override;
    void write(const KeychainQuery& query, const QByteArray& data) override;

private:
    int timeoutMs_;
};

// A primary store (the Secret Service) backed by an owner-only file store:
// - reads prefer the primary; the file is consulted when the primary has no item or does not
//   answer;
// - writes go to the primary; when it refuses, to the file, and the log says so;
// - when the primary does not answer and the item is known to live there, the read is
//   unreadable rather than missing, so that callers never replace a key they cannot see.
class FallbackKeychain final : public Keychain {
public:
    FallbackKeychain(std::unique_ptr<Keychain> primary, QString primaryName, std::unique_ptr<FileKeychain> file);
    KeychainItem read(const KeychainQuery& query) override;
    Task<KeychainItem> readAsync(KeychainQuery query) override;
    void write(const KeychainQuery& query, const QByteArray& data) override;

private:
    void noteBackend(const QString& line);
    // The file's answer when it settles the read (found, or unreadable).
    std::optional<KeychainItem> fromFile(const KeychainQuery& query);
    // The read's answer once the primary answered.
    KeychainItem afterPrimary(const KeychainQuery& query, KeychainItem fromPrimary);

    std::unique_ptr<Keychain> primary_;
    QString primaryName_;
    std::unique_ptr<FileKeychain> file_;
    QString lastBackendNote_;
};

// The folder of the owner-only key files: $XDG_DATA_HOME/Velmarin/keys.
QString standardKeyFolder();

} // namespace vm
