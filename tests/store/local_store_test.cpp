/*
 * Exercises LocalStore over in-memory settings and a MemoryKeychain whose failures can be switched
 * on. Tests put raw values into the settings or the keychain, read them through the store, then
 * look at the raw storage and the captured log to see what was kept, replaced or reported. Stores
 * made from the same settings share their storage, which is how a second handle is simulated.
 * Private key reads go through both the blocking call and the coroutine, and the last test uses
 * real files to carry a key from one store to the next.
 */
#include "store/local_store.h"

#include "model/outbox.h"

#include "platform/platform_log.h"
#include "testing/platform/memory_keychain.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace vm {
namespace {

using Status = KeychainItem::Status;

// A record of the shape the store keeps: JSON out, JSON in.
struct Note {
    QString text;
    int count = 0;
    // Makes toJson() fail on demand. It is neither written to the JSON nor compared.
    bool unencodable = false;

    // Empty bytes are the sign that the record could not be encoded; save() must then leave the
    // stored value as it is.
    QByteArray toJson() const {
        if (unencodable)
            return {};
        return QJsonDocument(QJsonObject{{"text", text}, {"count", count}}).toJson(QJsonDocument::Compact);
    }
    static std::optional<Note> fromJson(const QByteArray& json) {
        // Text that does not parse gives an empty object, so the type checks below refuse broken
        // JSON and missing keys alike.
        const QJsonObject o = QJsonDocument::fromJson(json).object();
        if (!o.value("text").isString() || !o.value("count").isDouble())
            return std::nullopt;
        return Note{o.value("text").toString(), o.value("count").toInt()};
    }
    friend bool operator==(const Note& a, const Note& b) { return a.text == b.text && a.count == b.count; }
};

// The log sink is global to the process, so the earlier one is put back at the end. The installed
// callback holds this object's address, so the object has to stay where it is.
class LogCapture {
public:
    LogCapture() { previous_ = setPlatformLogSink([this](const QString& line) { lines << line; }); }
    ~LogCapture() { setPlatformLogSink(previous_); }
    QStringList lines;

private:
    PlatformLogSink previous_;
};

// The private key through privateKey() or loadPrivateKey(); none when it throws KeychainError.
std::optional<PrivateKey> readKey(const LocalStore& store, bool async) {
    // Stays empty after a KeychainError. Other exceptions are not caught here.
    std::optional<PrivateKey> key;
    if (!async) {
        try {
            key = store.privateKey();
        } catch (const KeychainError&) {
        }
        return key;
    }
    bool done = false;
    // The lambda takes its data as parameters and captures nothing: captures live in the lambda
    // object, which is a temporary here, and a coroutine resumed later would find them gone.
    spawn([](const LocalStore& store, std::optional<PrivateKey>& key, bool& done) -> Task<void> {
        try {
            key = co_await store.loadPrivateKey();
        } catch (const KeychainError&) {
        }
        // Reached after a KeychainError too, so a false value means that the task was suspended,
        // not that the read failed.
        done = true;
    }(store, key, done));
    EXPECT_TRUE(done); // a keychain that answers at once never suspends the task
    return key;
}

class LocalStoreTest : public ::testing::Test {
protected:
    Settings settings = Settings::inMemory();
    // Shared with the store, so a test can change items and failures after the store has been
    // built.
    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    LocalStore store{settings, keychain, QStringLiteral("Velmarin")};
    LogCapture log;

    // Looks into the keychain directly, past the store. A missing item and an empty one both give
    // an empty array.
    QByteArray stored(const char* account) const {
        auto it = keychain->items.find(keychainQuery("Velmarin", account));
        return it == keychain->items.end() ? QByteArray() : it->second;
    }
};

TEST_F(LocalStoreTest, MyIdIsMadeOnceAsAnUppercaseUuid) {
    settings.setData("myId", "not a string"); // another kind reads as absent
    const QString id = store.myId();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(id).hasMatch()) << id.toStdString();
    // The value of the wrong kind has been overwritten by a string, so later reads find the same
    // id.
    EXPECT_EQ(settings.string("myId"), id);
    // A copied store, and one built anew from the same settings, must not make an id of their own.
    const LocalStore copy = store;
    EXPECT_EQ(copy.myId(), id);
    EXPECT_EQ(LocalStore(settings).myId(), id);
}

TEST_F(LocalStoreTest, TypedReadersTreatOtherKindsAsAbsent) {
    // A number is not taken for a date even when its value would fit: 1000.5 as a double reads as
    // absent. The mood word is shown unless a real boolean false is stored, so the text "false"
    // and the integer 0 leave it on.
    struct Case {
        const char* key;
        std::optional<SettingValue> stored;
        std::optional<Date> date;   // for the date keys
        bool showsMoodWord;         // for "showsMoodWord"
    } cases[] = {
        {"togetherSince", SettingValue(Date{1000.5}), Date{1000.5}, true},
        {"togetherSince", SettingValue(1000.5), std::nullopt, true},
        {"hiddenUntil", SettingValue(QStringLiteral("2024-01-01")), std::nullopt, true},
        {"bannerStartedAt", std::nullopt, std::nullopt, true},
        {"bannerStartedAt", SettingValue(Date{-5}), Date{-5}, true},
        {"showsMoodWord", SettingValue(false), std::nullopt, false},
        {"showsMoodWord", SettingValue(true), std::nullopt, true},
        {"showsMoodWord", SettingValue(QStringLiteral("false")), std::nullopt, true},
        {"showsMoodWord", SettingValue(qint64(0)), std::nullopt, true},
        {"showsMoodWord", std::nullopt, std::nullopt, true},
    };
    for (const auto& c : cases) {
        // Clearing all four keys keeps a value from one row out of the next.
        for (const char* key : {"togetherSince", "hiddenUntil", "bannerStartedAt", "showsMoodWord"})
            settings.remove(key);
        if (c.stored)
            settings.setValue(c.key, *c.stored);
        const QString key = c.key;
        // For "showsMoodWord" this falls through to bannerStartedAt(), and the result is not
        // checked.
        const std::optional<Date> date = key == "togetherSince" ? store.togetherSince()
                                         : key == "hiddenUntil" ? store.hiddenUntil()
                                                                : store.bannerStartedAt();
        if (key != "showsMoodWord") {
            EXPECT_EQ(date, c.date) << c.key;
        }
        // Checked for the date rows as well, where the key is absent and the default of true
        // applies.
        EXPECT_EQ(store.showsMoodWord(), c.showsMoodWord) << c.key;
    }

    store.setHiddenUntil(Date{42});
    EXPECT_EQ(settings.date("hiddenUntil"), Date{42});
    // Setting no date removes the key instead of storing an empty value.
    store.setHiddenUntil(std::nullopt);
    EXPECT_FALSE(settings.contains("hiddenUntil"));
}

TEST_F(LocalStoreTest, SaveAndLoadRecords) {
    const Note note{"three hearts ♡", 3};
    store.save(note, "banner");
    EXPECT_EQ(store.load<Note>("banner"), note);
    EXPECT_EQ(LocalStore(settings).load<Note>("banner"), note); // another handle, same storage

    // Unencodable: the stored value stays (an outbox's counters must survive), and it is logged.
    store.save(Note{"lost", 9, true}, "banner");
    EXPECT_EQ(store.load<Note>("banner"), note);
    // The one log line names the key whose value could not be saved.
    EXPECT_EQ(log.lines.filter("banner").size(), 1);

    // Undecodable or of another kind: nothing, and the stored value is left alone.
    settings.setData("myOutbox", "{\"text\":1}");
    EXPECT_EQ(store.load<Note>("myOutbox"), std::nullopt);
    EXPECT_EQ(settings.data("myOutbox"), "{\"text\":1}");
    // The content is valid JSON for a Note, but it is stored as a string and not as data, so
    // load() must not find it.
    settings.setString("pendingInvite", note.toJson());
    EXPECT_EQ(store.load<Note>("pendingInvite"), std::nullopt);
    EXPECT_EQ(store.load<Note>("absent"), std::nullopt);

    // The type is spelled out because std::nullopt carries none to deduce. Saving nothing removes
    // the key.
    store.save<Note>(std::nullopt, "banner");
    EXPECT_FALSE(settings.contains("banner"));
    EXPECT_EQ(store.load<Note>("banner"), std::nullopt);
}

TEST_F(LocalStoreTest, KeepsTheAppsOwnRecords) {
    // Checked at compile time: both types meet the requirements the store puts on a record.
    static_assert(JsonRecord<Outbox> && JsonRecord<Message>);
    Outbox outbox;
    outbox.emojisSent = 41;
    outbox.togetherSince = Date{700000000.25};
    outbox.mood = QStringLiteral("🥰");
    store.save(outbox, "myOutbox");
    EXPECT_EQ(store.load<Outbox>("myOutbox"), outbox);
    // The JSON of an Outbox does not decode as a Message, so the wrong type gives nothing rather
    // than a partly filled record.
    EXPECT_EQ(store.load<Message>("myOutbox"), std::nullopt);
}

// What a read of the key does, for each state of the keychain.
TEST_F(LocalStoreTest, PrivateKeyIsKeptAndNeverSilentlyReplaced) {
    // A new key is made when the item is absent or has the wrong length, for example 31 bytes
    // instead of 32. When the keychain cannot be read the key may still be in there, so the read
    // throws and leaves the item alone. A new key that cannot be written throws too, since the
    // next run would not find it. Pairing does not change the outcome, but losing the key after
    // pairing is logged.
    struct Case {
        const char* name;
        std::optional<QByteArray> before;   // item in the keychain
        std::optional<Status> readFails;    // the keychain answers this instead
        bool writeFails;
        bool paired;
        bool throws;
        bool newKey;        // a new key was made and kept
        const char* logs;   // a log line contains this ("" for none)
    } cases[] = {
        {"kept key", QByteArray(32, '\x07'), {}, false, true, false, false, ""},
        {"none yet", {}, {}, false, false, false, true, ""},
        {"31 bytes", QByteArray(31, '\x07'), {}, false, false, false, true, "malformed"},
        {"lost after pairing", {}, {}, false, true, false, true, "pair again"},
        {"keychain locked", QByteArray(32, '\x07'), Status::unreadable, false, true, true, false, "not replacing"},
        {"locked, not paired", QByteArray(32, '\x07'), Status::unreadable, false, false, true, false, "not replacing"},
        {"nowhere to keep it", {}, {}, true, false, true, false, "could not be kept"},
    };
    // The blocking read and the one for tasks decide alike.
    for (const bool async : {false, true})
    for (const auto& c : cases) {
        SCOPED_TRACE(async ? "loadPrivateKey" : "privateKey");
        // The seven rows run twice on one fixture, so items, counters, pairing and log all start
        // afresh.
        keychain->items.clear();
        keychain->writes = 0;
        settings.remove("pairing");
        log.lines.clear();
        if (c.before)
            keychain->items[keychainQuery("Velmarin", "privateKey")] = *c.before;
        keychain->failReadsWith = c.readFails;
        keychain->failWrites = c.writeFails;
        // The store takes the presence of this entry as being paired; an empty object is enough.
        if (c.paired)
            settings.setData("pairing", "{}");

        const std::optional<PrivateKey> key = readKey(store, async);
        EXPECT_EQ(!key, c.throws) << c.name;
        EXPECT_EQ(keychain->writes, c.newKey ? 1 : 0) << c.name;
        if (key && !c.newKey) {
            // A kept key comes back byte for byte.
            EXPECT_EQ(key->rawRepresentation(), *c.before) << c.name;
        }
        if (key && c.newKey) {
            EXPECT_EQ(key->rawRepresentation().size(), 32) << c.name;
            EXPECT_EQ(stored("privateKey"), key->rawRepresentation()) << c.name;
            EXPECT_EQ(store.privateKey(), *key) << c.name; // the next read finds the same key
        }
        if (!key) {
            // After a failure the keychain holds what it held before: the 32 bytes in the locked
            // rows, nothing in the last one.
            EXPECT_EQ(stored("privateKey"), c.before.value_or(QByteArray())) << c.name;
        }
        const QString logged = log.lines.join(" | ");
        // An empty expectation means no log line at all, so making the very first key stays quiet.
        if (*c.logs == '\0') {
            EXPECT_TRUE(log.lines.isEmpty()) << c.name << ": " << logged.toStdString();
        } else {
            EXPECT_TRUE(logged.contains(c.logs)) << c.name << ": " << logged.toStdString();
        }
    }
}

TEST_F(LocalStoreTest, AccountTokenIsMadeOnceAndKeptApartFromTheKey) {
    const QByteArray token = store.accountToken();
    EXPECT_EQ(token.size(), 32);
    EXPECT_EQ(stored("accountToken"), token);
    // A second store on the same keychain finds the token instead of making another.
    EXPECT_EQ(LocalStore(settings, keychain, QStringLiteral("Velmarin")).accountToken(), token);
    EXPECT_NE(store.privateKey().rawRepresentation(), token);
    // One item for the token and one for the private key that the line above created.
    EXPECT_EQ(keychain->items.size(), 2u);
    // The token must not reach the log, neither as hex nor as raw bytes.
    for (const QString& line : log.lines)
        EXPECT_FALSE(line.contains(token.toHex()) || line.toUtf8().contains(token));
}

TEST_F(LocalStoreTest, WithoutAKeychainServiceKeysLiveInTheSettings) {
    const LocalStore plain(settings);
    // The key is stored as data, so this string counts as absent and is replaced.
    settings.setString("privateKey", "a string is not a key");
    const PrivateKey key = plain.privateKey();
    EXPECT_EQ(settings.data("privateKey"), key.rawRepresentation());
    EXPECT_EQ(plain.privateKey(), key);
    EXPECT_TRUE(keychain->items.empty());
}

// The key outlives a Secret Service that refuses to store it: a later run (a new store over
// the same files) reads the same key.
TEST(LocalStoreFiles, AKeyTheSecretServiceRefusedIsKeptInAnOwnerOnlyFile) {
    QTemporaryDir dir;
    // Every call builds a fresh, empty primary keychain, so the file below "keys" is the one place
    // that can carry a key from one store to the next. When refusing, the primary fails reads as
    // well as writes.
    const auto keychainFor = [&](bool refuses) {
        auto primary = std::make_unique<MemoryKeychain>();
        primary->failWrites = refuses;
        primary->failReadsWith = refuses ? std::optional(Status::unreadable) : std::nullopt;
        return std::make_shared<FallbackKeychain>(std::move(primary), "Secret Service",
                                                  std::make_unique<FileKeychain>(dir.filePath("keys")));
    };
    LogCapture log;
    const QString settingsPath = dir.filePath("settings.json");
    // The store is a temporary and is gone after this statement; the later ones have to read from
    // disk.
    const QByteArray key =
        LocalStore(Settings::openFile(settingsPath), keychainFor(true), QStringLiteral("Velmarin")).privateKey().rawRepresentation();
    EXPECT_FALSE(log.lines.filter("owner-only file").isEmpty());
    // With false the primary works but is empty. The key must still come from the file, not be
    // made anew because the primary has no item.
    for (const bool refuses : {true, false}) {
        const LocalStore later(Settings::openFile(settingsPath), keychainFor(refuses), QStringLiteral("Velmarin"));
        EXPECT_EQ(later.privateKey().rawRepresentation(), key);
    }
}

} // namespace
} // namespace vm
