#pragma once

#include "errors.h"
#include "names.h"
#include "records.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

namespace vm::cloud {

struct Subscription {
    std::string account; // never sent to clients
    std::string id;
    std::string recordType;
    std::string field;
    TypedValue value; // queryable
    bool onCreate = true;
    bool onUpdate = true;
    bool contentAvailable = true;
    bool badge = false;

    std::string json() const; // as clients get it and as stored
    static std::variant<Subscription, Error> fromJson(const json::value* v);
    bool matches(const Record& r, bool created) const;
};

// Where a large record's fields text is kept: one file of the store, and what the row says it
// holds, so that a file damaged or lost outside the service is found rather than served.
struct BlobRef {
    std::string name;              // empty: the record has no blob
    qint64 size = 0;               // the fields text's length
    std::optional<quint32> sum;    // its CRC-32; none for blobs written before sums were kept
    bool empty() const { return name.empty(); }
};

// Why a blob could not be read: damaged (missing, another length or content) stays so until
// its record is saved again; unreadable (out of descriptors, memory) may pass.
enum class BlobFault { Damaged, Unreadable };

// The durable side of the service. The in-memory state (state.h) loads everything from it once
// and then only writes through it, from one writer thread, a batch of saves per transaction.
// Another backend (a shared SQL server for several instances) implements the same calls.
class DurableStore {
public:
    virtual ~DurableStore() = default;

    // A stored record as loaded: with a blob, `r` holds only its findable fields (the rest is
    // in that blob); bytes is the size of its whole fields text.
    struct Sink {
        std::function<void(std::string account)> account;
        std::function<void(Record r, qint64 id, BlobRef blob, qint64 bytes)> record;
        std::function<void(std::string ownerId, std::string account)> owner;
        std::function<void(Subscription s)> subscription; // in the order first saved
    };
    virtual bool load(const Sink& sink, QString* error) = 0;

    virtual bool begin() = 0;
    virtual bool commit() = 0; // durable once true
    virtual void rollback() = 0;

    virtual bool addAccount(const std::string& account, double now) = 0;
    virtual bool addOwner(const std::string& ownerId, const std::string& account) = 0;
    // Inserts (id < 0; returns the new id) or updates the record of that name. With a blob, the
    // record's fields text is in that blob and the row keeps only its findable fields.
    virtual qint64 writeRecord(const Record& r, qint64 id, const BlobRef& blob) = 0;
    virtual bool writeSubscription(const Subscription& s) = 0;

    // Invite mails handed on since `since` (reference seconds) whose column equals value.
    enum class MailKey { Sender, Recipient, Code, Address, Any };
    virtual int mailsSince(MailKey key, const QString& value, double since) = 0;
    virtual qint64 addMail(double at, const QString& sender, const QString& recipient, const QString& code,
                           const QString& address) = 0;
    virtual bool forgetMail(qint64 id) = 0;

    // Large fields texts live apart from the rows, one file each, so neither a commit nor the
    // memory of the service carries their bytes. These three are safe from any thread.
    // A new blob, durable when this returns (an empty name on failure).
    virtual BlobRef writeBlob(std::string_view text) = 0;
    // The text, checked against the length and sum its row keeps.
    virtual std::variant<std::string, BlobFault> readBlob(const BlobRef& blob) const = 0;
    // The same check without keeping the text (a megabyte at a time).
    virtual std::optional<BlobFault> checkBlob(const BlobRef& blob) const = 0;
    virtual void removeBlob(const std::string& name) = 0;
};

// The embedded default: one SQLite file in WAL mode with synchronous=FULL, so a committed batch
// survives a crash. Every statement is prepared once. Use it from one thread only.
std::unique_ptr<DurableStore> openSqliteStore(const QString& folder, QString* error);

} // namespace vm::cloud
