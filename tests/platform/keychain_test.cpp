#include "platform/keychain.h"
#include "platform/platform_log.h"

#include "file_mode.h"
#include "testing/platform/memory_keychain.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

namespace vm {
namespace {

using Status = KeychainItem::Status;

const KeychainQuery item = keychainQuery("Velmarin", "privateKey");

// Collects what the keychain layer logs.
class LogCapture {
public:
    LogCapture() { previous_ = setPlatformLogSink([this](const QString& line) { lines << line; }); }
    ~LogCapture() { setPlatformLogSink(previous_); }
    QStringList lines;

private:
    PlatformLogSink previous_;
};

TEST(FileKeychain, KeepsOneOwnerOnlyFilePerItemInsideItsFolder) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("data/keys");
    FileKeychain keychain(folder);
    EXPECT_EQ(keychain.read(item).status, Status::missing);

    keychain.write(item, "first");
    keychain.write(item, QByteArray("second\0", 7));
    const KeychainItem read = keychain.read(item);
    EXPECT_EQ(read.status, Status::found);
    EXPECT_EQ(read.data, QByteArray("second\0", 7));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QFileInfo(keychain.pathFor(item)).fileName()});
    EXPECT_EQ(test::fileMode(keychain.pathFor(item)), 0600);
    EXPECT_EQ(test::fileMode(folder), 0700);

    // Names cannot lead out of the folder.
    for (const KeychainQuery& odd : {keychainQuery("../..", "x"), keychainQuery("a/b", "../c"), keychainQuery("", "")}) {
        EXPECT_EQ(QFileInfo(keychain.pathFor(odd)).absolutePath(), QFileInfo(folder).absoluteFilePath());
        keychain.write(odd, "odd");
        EXPECT_EQ(keychain.read(odd).data, "odd");
    }
}

TEST(FileKeychain, DistrustsFilesItDidNotWriteThatWay) {
    QTemporaryDir dir;
    FileKeychain keychain(dir.path());
    keychain.write(item, "secret");

    // Loosened permissions are tightened again; the item still reads.
    QFile::setPermissions(keychain.pathFor(item), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    EXPECT_EQ(keychain.read(item).status, Status::found);
    EXPECT_EQ(test::fileMode(keychain.pathFor(item)), 0600);

    // A symbolic link in its place is not followed.
    const QString target = dir.filePath("elsewhere");
    QFile::rename(keychain.pathFor(item), target);
    ASSERT_TRUE(QFile::link(target, keychain.pathFor(item)));
    EXPECT_EQ(keychain.read(item).status, Status::unreadable);
}

// The Secret Service answers as `primary` says; the file store and the "stored elsewhere" mark
// are as each case sets them up.
TEST(FallbackKeychain, ReadNeverCallsAnItemMissingThatMayExist) {
    struct Case {
        const char* name;
        std::optional<Status> primaryFails; // empty: the primary answers from its items
        bool inPrimary, inFile, marked;
        Status expected;
        QByteArray data;
    } cases[] = {
        {"in the primary", {}, true, false, true, Status::found, "primary"},
        {"a file copy is the newest", {}, true, true, true, Status::found, "file"},
        {"nowhere, primary answers", {}, false, false, false, Status::missing, {}},
        {"nowhere, primary answers, marked", {}, false, false, true, Status::missing, {}},
        {"no service, file copy", Status::noService, false, true, false, Status::found, "file"},
        {"no service, never stored there", Status::noService, false, false, false, Status::missing, {}},
        {"no service, stored there before", Status::noService, false, false, true, Status::unreadable, {}},
        {"locked, stored there before", Status::unreadable, false, false, true, Status::unreadable, {}},
        {"locked, never stored there", Status::unreadable, false, false, false, Status::missing, {}},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        auto primary = std::make_unique<MemoryKeychain>();
        auto file = std::make_unique<FileKeychain>(dir.path());
        if (c.inPrimary)
            primary->items[item] = "primary";
        if (c.inFile)
            file->write(item, "file");
        if (c.marked)
            file->setElsewhereMark(item);
        primary->failReadsWith = c.primaryFails;
        LogCapture log;
        FallbackKeychain keychain(std::move(primary), "Secret Service", std::move(file));

        const KeychainItem read = keychain.read(item);
        EXPECT_EQ(read.status, c.expected) << c.name;
        EXPECT_EQ(read.data, c.data) << c.name;
        EXPECT_EQ(log.lines.size(), c.expected == Status::unreadable ? 0 : 1) << c.name; // which store answers
        // The read for tasks answers the same.
        std::optional<KeychainItem> awaited;
        spawn([](Keychain& k, std::optional<KeychainItem>& out) -> Task<void> {
            out = co_await k.readAsync(item);
        }(keychain, awaited));
        ASSERT_TRUE(awaited) << c.name;
        EXPECT_EQ(awaited->status, c.expected) << c.name;
        EXPECT_EQ(awaited->data, c.data) << c.name;
        EXPECT_EQ(keychainRead(keychain, item.service, item.account).has_value(), c.expected == Status::found);
    }
}

TEST(FallbackKeychain, WriteKeepsTheItemWhereTheNextReadFindsIt) {
    for (const bool primaryRefuses : {false, true}) {
        SCOPED_TRACE(primaryRefuses ? "primary refuses" : "primary stores");
        QTemporaryDir dir;
        auto primaryOwned = std::make_unique<MemoryKeychain>();
        MemoryKeychain& primary = *primaryOwned;
        primary.failWrites = primaryRefuses;
        auto fileOwned = std::make_unique<FileKeychain>(dir.path());
        FileKeychain& file = *fileOwned;
        file.write(item, "stale copy");
        LogCapture log;
        FallbackKeychain keychain(std::move(primaryOwned), "Secret Service", std::move(fileOwned));

        keychainWrite(keychain, "new key", item.service, item.account);
        EXPECT_EQ(keychain.read(item).data, "new key");
        EXPECT_EQ(file.read(item).status, primaryRefuses ? Status::found : Status::missing);
        EXPECT_EQ(file.hasElsewhereMark(item), !primaryRefuses);
        EXPECT_EQ(log.lines.filter("owner-only file").isEmpty(), !primaryRefuses);
        EXPECT_TRUE(log.lines.filter("new key").isEmpty()); // never the secret

        // The primary goes away later: the item is still found or known to exist.
        primary.failReadsWith = Status::noService;
        EXPECT_EQ(keychain.read(item).status, primaryRefuses ? Status::found : Status::unreadable);
    }
}

TEST(FallbackKeychain, AWriteNobodyKeepsThrows) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("keys"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    auto primary = std::make_unique<MemoryKeychain>();
    primary->failWrites = true;
    LogCapture log;
    FallbackKeychain keychain(std::move(primary), "Secret Service", std::make_unique<FileKeychain>(dir.filePath("keys")));
    EXPECT_THROW(keychain.write(item, "key"), KeychainError);
}

// Against a real Secret Service: scripts/test.sh runs the tests with an unlocked keyring in a
// private session bus and sets VELMARIN_SECRET_SERVICE=1.
TEST(SecretServiceKeychain, StoresReplacesAndReadsAnItem) {
    if (qEnvironmentVariable("VELMARIN_SECRET_SERVICE") != "1")
        GTEST_SKIP() << "no test keyring (run through scripts/test.sh)";
    SecretServiceKeychain keychain(20000);
    const KeychainQuery query =
        keychainQuery("Velmarin-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces), "privateKey");

    const KeychainItem before = keychain.read(query);
    ASSERT_EQ(before.status, Status::missing) << before.detail.toStdString();
    const QByteArray first(32, '\x01');
    QByteArray second = QByteArray(31, '\0') + '\xff';
    keychain.write(query, first);
    keychain.write(query, second);
    const KeychainItem after = keychain.read(query);
    ASSERT_EQ(after.status, Status::found) << after.detail.toStdString();
    EXPECT_EQ(after.data, second);

    // Still one item: the second write replaced the first.
    QProcess search;
    search.start("secret-tool", {"search", "--all", "server", query.service});
    ASSERT_TRUE(search.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(search.readAllStandardOutput()).count(QRegularExpression("^\\[", QRegularExpression::MultilineOption)), 1);
}

// A read for tasks suspends its task while the Secret Service answers: nothing else runs inside
// it (the blocking read turns the event loop, where other tasks' timers would fire). Without a
// test keyring the answer is a failure, but it must come the same way.
TEST(SecretServiceKeychain, AReadForTasksSuspendsInsteadOfTurningTheEventLoop) {
    const bool keyring = qEnvironmentVariable("VELMARIN_SECRET_SERVICE") == "1";
    SecretServiceKeychain keychain(20000);
    const KeychainQuery query =
        keychainQuery("Velmarin-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces), "privateKey");
    if (keyring)
        keychain.write(query, QByteArray(32, '\x05'));

    bool otherRan = false;
    Clock::system().schedule(0, Clock::Kind::Suspending, [&] { otherRan = true; });
    std::optional<KeychainItem> read;
    spawn([](Keychain& k, KeychainQuery q, std::optional<KeychainItem>& out) -> Task<void> {
        out = co_await k.readAsync(q);
    }(keychain, query, read));
    EXPECT_FALSE(otherRan); // spawn came back without running anything else
    QElapsedTimer guard;
    guard.start();
    while (!read && guard.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(read);
    if (keyring) {
        EXPECT_EQ(read->status, Status::found) << read->detail.toStdString();
        EXPECT_EQ(read->data, QByteArray(32, '\x05'));
    } else {
        EXPECT_NE(read->status, Status::found);
    }
}

} // namespace
} // namespace vm
