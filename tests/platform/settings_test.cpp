/*
 * Checks the settings store, both in memory and backed by a JSON file: kinds stay apart, refused
 * values leave the old ones, and file trouble never costs the user data. The first tests run
 * against both storages through one parameter; the rest drive real files in temporary folders,
 * seeding or blocking them beforehand. Writes happen off the calling thread, so the failure tests
 * swap in a log sink and wait or flush before judging the disk. Each sink captures locals by
 * reference and is put back before they go out of scope.
 */
#include "platform/settings.h"

#include "file_mode.h"

#include <gtest/gtest.h>

#include "platform/platform_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>
#include <limits>

namespace vm {
namespace {

// One value of every kind; each must read back through its own reader only.
const std::vector<std::pair<QString, SettingValue>>& samples() {
    // Edge values on purpose: an empty string and false must still count as present, 2^62 + 1
    // would lose its last digit as a double, and the byte array passes its length because a
    // leading zero byte would otherwise end it.
    static const std::vector<std::pair<QString, SettingValue>> values = {
        {"string", SettingValue(QStringLiteral("héllo ♡"))},
        {"emptyString", SettingValue(QString())},
        {"bool", SettingValue(false)},
        {"int", SettingValue(qint64(4611686018427387905))}, // past 2^53: JSON numbers would round it
        {"double", SettingValue(0.1)},
        {"date", SettingValue(Date{722000000.123456})},
        {"data", SettingValue(QByteArray("\0\xff\x01", 3))},
    };
    return values;
}

// What each reader gives for `key`, in the order of SettingValue's kinds.
std::vector<bool> readersThatSee(const Settings& s, const QString& key) {
    // Asks has_value() rather than the value itself, so a stored false or empty string is not
    // mistaken for a missing key.
    return {s.string(key).has_value(), s.boolean(key).has_value(), s.integer(key).has_value(),
            s.number(key).has_value(), s.date(key).has_value(),   s.data(key).has_value()};
}

// The parameter picks the storage: true for a file, false for memory.
class SettingsKinds : public ::testing::TestWithParam<bool> {
protected:
    Settings make() { return GetParam() ? Settings::openFile(dir.filePath("settings.json")) : Settings::inMemory(); }
    QTemporaryDir dir;
};

TEST_P(SettingsKinds, AValueReadsOnlyAsItsOwnKind) {
    Settings settings = make();
    for (const auto& [key, value] : samples())
        ASSERT_TRUE(settings.setValue(key, value));
    // A second loop, so that all keys are stored before the first is read and one overwriting
    // another would show.
    for (const auto& [key, value] : samples()) {
        std::vector<bool> expected(6, false);
        // The variant's index doubles as the reader's position: a date has index 4, so only the
        // fifth flag is set.
        expected[value.index()] = true;
        EXPECT_EQ(readersThatSee(settings, key), expected) << key.toStdString();
        EXPECT_EQ(settings.value(key), value) << key.toStdString();
    }
    EXPECT_EQ(readersThatSee(settings, "absent"), std::vector<bool>(6, false));

    // Copies reach the same storage.
    const Settings copy = settings;
    // Setters work on a const handle because they change the shared storage, not the handle.
    // Writing another kind under a key replaces the old value, so the boolean reader then finds
    // nothing.
    copy.setString("bool", "now a string");
    EXPECT_FALSE(settings.boolean("bool"));
    EXPECT_EQ(settings.string("bool"), "now a string");
    copy.remove("string");
    EXPECT_FALSE(settings.contains("string"));
}

// JSON has no spelling for NaN or infinity. A refused set returns false and leaves the earlier
// value in place.
TEST_P(SettingsKinds, RefusesNonFiniteNumbers) {
    Settings settings = make();
    settings.setNumber("n", 1.5);
    settings.setDate("d", Date{3});
    EXPECT_FALSE(settings.setNumber("n", std::nan("")));
    EXPECT_FALSE(settings.setDate("d", Date{std::numeric_limits<double>::infinity()}));
    EXPECT_EQ(settings.number("n"), 1.5);
    EXPECT_EQ(settings.date("d"), Date{3});
}

INSTANTIATE_TEST_SUITE_P(Storage, SettingsKinds, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

TEST(SettingsFile, EveryKindSurvivesReopeningAndOnlyTheOwnerCanRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Velmarin/settings.json");
    {
        // The handle goes away before the path is reopened, with no explicit flush between: the
        // reopened settings must see the changes all the same.
        const Settings settings = Settings::openFile(path);
        for (const auto& [key, value] : samples())
            settings.setValue(key, value);
        settings.setString("removed", "x");
        settings.remove("removed");
    }
    const Settings reopened = Settings::openFile(path);
    for (const auto& [key, value] : samples())
        EXPECT_EQ(reopened.value(key), value) << key.toStdString();
    EXPECT_FALSE(reopened.contains("removed"));
    // Octal modes: 0600 lets only the owner read and write the file, 0700 only the owner enter its
    // folder, which did not exist before.
    EXPECT_EQ(test::fileMode(path), 0600);
    EXPECT_EQ(test::fileMode(dir.filePath("Velmarin")), 0700);
}

// The file is written off the calling thread: a change that can't reach the disk still holds in
// memory, and the log says why, on the main thread.
TEST(SettingsFile, AWriteThatFailsIsLoggedAndTheValueStays) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("taken"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    QStringList lines;
    QList<QThread*> loggedOn;
    const PlatformLogSink previous = setPlatformLogSink([&](const QString& line) {
        lines << line;
        loggedOn << QThread::currentThread();
    });
    const Settings settings = Settings::openFile(dir.filePath("taken/settings.json"));
    // True means the value was accepted, not that it reached the disk: this write is bound to
    // fail.
    EXPECT_TRUE(settings.setString("name", "Ada"));
    EXPECT_EQ(settings.string("name"), QStringLiteral("Ada"));
    // Waiting runs the event loop, which lets a line handed over from another thread be delivered
    // here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lines.isEmpty(); }, 10000));
    // Put back before the ASSERT below, which returns from the test on failure and would leave a
    // sink pointing at dead locals.
    setPlatformLogSink(previous);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("settings: could not write ") + dir.filePath("taken/settings.json")))
        << lines.first().toStdString();
    EXPECT_EQ(loggedOn.first(), QCoreApplication::instance()->thread());
}

TEST(SettingsFile, AnUnreadableFileIsKeptAsideNotOverwritten) {
    struct Case {
        const char* name;
        QByteArray content;
        // Whether "myId" is still readable: true only where the file's shape is understood and a
        // single entry is bad, so that entry alone is dropped.
        bool keepsGoodValue;
    } cases[] = {
        {"not json", "{\"values\": {\"myId\":", false},
        {"one bad value", R"({"format":1,"values":{"myId":{"string":"ABC"},"bad":{"date":"soon"}}})", true},
        // Valid JSON of another shape: a later version's file, a hand edit.
        {"no values", R"({"format":2,"entries":{"myId":{"string":"ABC"}}})", false},
        {"values not an object", R"({"format":1,"values":[{"myId":{"string":"ABC"}}]})", false},
        {"not an object", R"([{"myId":{"string":"ABC"}}])", false},
    };
    for (const auto& c : cases) {
        // A new folder per case, so a copy left by an earlier case can't pass for this one's.
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.json");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();

        QStringList lines;
        // The sink covers the opening alone: the copy must be made and logged by the time openFile
        // returns.
        const PlatformLogSink previous = setPlatformLogSink([&](const QString& line) { lines << line; });
        const Settings settings = Settings::openFile(path);
        setPlatformLogSink(previous);
        EXPECT_TRUE(lines.join('\n').contains(QStringLiteral("kept a copy of the unreadable file at ") + path +
                                               ".unreadable"))
            << c.name << ": " << lines.join('\n').toStdString();
        EXPECT_EQ(settings.string("myId").has_value(), c.keepsGoodValue) << c.name;
        EXPECT_FALSE(settings.contains("bad")) << c.name;
        // This change makes the file be written anew, so the checks below show that the copy kept
        // the original bytes while the path itself took the new value.
        settings.setBoolean("later", true);

        QFile copy(path + ".unreadable");
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(copy.readAll(), c.content) << c.name;
        EXPECT_EQ(Settings::openFile(path).boolean("later"), true) << c.name;
    }
}

TEST(SettingsFile, AFileNotUnderstoodIsNeverOverwrittenWithoutACopy) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    const QByteArray content = R"({"format":2,"entries":{"pairing":{"data":"AAAA"}}})";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // Where the copy would go, a folder that is not empty: no copy can be made.
    ASSERT_TRUE(QDir(dir.path()).mkpath("settings.json.unreadable/inside"));

    QStringList lines;
    const PlatformLogSink previous = setPlatformLogSink([&](const QString& line) { lines << line; });
    {
        const Settings settings = Settings::openFile(path);
        settings.setString("later", "x");
        EXPECT_EQ(settings.string("later"), QStringLiteral("x")); // it holds while the app runs
    }
    // Without this a write still under way could land after the file is compared, and its log line
    // would miss the sink.
    Settings::flushWrites();
    setPlatformLogSink(previous);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);
    EXPECT_TRUE(lines.join('\n').contains(QStringLiteral("could not keep a copy at ") + path + ".unreadable"))
        << lines.join('\n').toStdString();
}

} // namespace
} // namespace vm
