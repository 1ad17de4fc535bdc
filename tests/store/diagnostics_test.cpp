/*
 * Logs through Diagnostics instances that get a temporary folder, a virtual clock, a chosen time
 * zone and a captured system log from the fixture, then compares the memory list, the file and the
 * captured lines. Renaming and rotation happen while an instance is constructed, so tests that
 * cover them lay out the files first and construct afterwards. An instance is closed by leaving
 * its scope before another run is simulated. The last tests need no fixture: they check the logs
 * folder taken from the environment, the text made from errors, and the JSON form of Metric.
 */
#include "store/diagnostics.h"
#include "store/photo_cache.h"
#include "testing/platform/virtual_clock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <QCoreApplication>

#include <stdexcept>
#include <thread>

namespace vm {
namespace {

// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
    // The initialisers read the old state before the body changes it. Whether the variable was set
    // is kept apart from its value, because qgetenv() returns an empty array both for an unset
    // variable and for an empty one.
    ScopedEnv(const char* name, const char* value) : name_(name), had_(qEnvironmentVariableIsSet(name)),
                                                     old_(qgetenv(name)) {
        // A null value unsets the variable, while "" leaves it set but empty. DiagnosticsFolder
        // depends on that difference.
        value ? qputenv(name, value) : qunsetenv(name);
    }
    // Nested scopes unwind in reverse order, so a test may override a variable that the fixture
    // has already changed and the outermost object still restores the first state.
    ~ScopedEnv() { had_ ? qputenv(name_, old_) : qunsetenv(name_); }

private:
    // The pointer is kept, not the text, so the name must outlive the object. The callers pass
    // literals or a constant of Diagnostics.
    const char* name_;
    bool had_;
    QByteArray old_;
};

// The time is built as UTC, so the expected strings do not depend on the zone of the machine that
// runs the tests.
Date utc(int y, int mo, int d, int h, int mi, int s, int ms) {
    return Date::fromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC));
}

// A file that cannot be opened reads as empty, so a missing file and an empty one look alike here.
// Tests that care about existence check it separately.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DiagnosticsTest : public ::testing::Test {
protected:
    // The clock pointer and the system log callback refer to the fixture, so a Diagnostics made
    // from these options must not outlive it; the tests keep theirs as locals. The zone is
    // captured by value because the parameter is gone by the time the callback runs.
    Diagnostics::Options options(QByteArray zone = "UTC") {
        Diagnostics::Options o;
        o.logsFolder = dir.path() + "/logs";
        o.clock = &clock;
        o.timeZone = [zone] { return QTimeZone(zone); };
        o.systemLog = [this](const QString& line) { systemLines.append(line); };
        return o;
    }
    QString logPath() const { return dir.path() + "/logs/velmarin.log"; }
    QString previousPath() const { return dir.path() + "/logs/velmarin.previous.log"; }

    QTemporaryDir dir;
    VirtualClock clock;
    QStringList systemLines;
    // With this variable set no log file is kept (see TestHostKeepsNoFileButStillLogs), so it is
    // cleared before the test body runs and restored after it.
    ScopedEnv noTestHost{Diagnostics::testHostVariable, nullptr};
};

TEST_F(DiagnosticsTest, LineCarriesLocalTimeOffsetSideAndText) {
    // The offset follows the date as well as the zone. Berlin in July is two hours ahead, so
    // 22:59:59 UTC becomes 00:59:59 of the next day; St John's is three and a half hours behind,
    // so 02:00 on 1 January becomes 22:30 in the previous year. A zero offset is written as Z.
    struct Case {
        QByteArray zone;
        Date at;
        QString who;
        QString expected;
    } cases[] = {
        {"Europe/Berlin", utc(2025, 1, 31, 17, 4, 5, 123), "me", "2025-01-31 18:04:05.123 +01:00 [me] hi"},
        {"Europe/Berlin", utc(2025, 7, 1, 22, 59, 59, 7), "me", "2025-07-02 00:59:59.007 +02:00 [me] hi"},
        {"UTC", utc(2024, 2, 29, 23, 0, 0, 0), "partner", "2024-02-29 23:00:00.000 Z [partner] hi"},
        {"America/St_Johns", utc(2025, 1, 1, 2, 0, 0, 999), "me", "2024-12-31 22:30:00.999 -03:30 [me] hi"},
        // Milliseconds are cut, never rounded up into the next second.
        {"UTC", Date{utc(2025, 3, 1, 0, 0, 0, 0).seconds + 0.9996}, "me", "2025-03-01 00:00:00.999 Z [me] hi"},
    };
    for (const Case& c : cases) {
        // The instance exists before the clock is set, so the expected times hold only if the
        // clock is read when a line is logged.
        Diagnostics diag(options(c.zone));
        clock.setNow(c.at);
        diag.log("hi", c.who);
        EXPECT_EQ(diag.lines().last(), c.expected) << c.zone.constData();
        EXPECT_EQ(systemLines.last(), c.expected);
    }
    // The instances in the loop append to the same file, so its first line is still the one from
    // the first row.
    EXPECT_EQ(readAll(logPath()).split('\n').at(0).toStdString(), "2025-01-31 18:04:05.123 +01:00 [me] hi");
}

TEST_F(DiagnosticsTest, FileGetsEveryLineAcrossRunsAndMemoryKeepsTheLast1000) {
    {
        // The inner scope ends this run and closes its log before the second instance opens the
        // same file.
        Diagnostics first(options());
        first.log("from the first run");
    }
    Diagnostics diag(options());
    ASSERT_TRUE(diag.hasFile());
    for (int i = 1; i <= 1001; ++i)
        diag.log(QStringLiteral("line %1").arg(i));
    ASSERT_EQ(diag.lines().size(), 1000);
    EXPECT_TRUE(diag.lines().first().endsWith("[me] line 2"));
    EXPECT_TRUE(diag.lines().last().endsWith("[me] line 1001"));

    const QList<QByteArray> fileLines = readAll(logPath()).split('\n');
    ASSERT_EQ(fileLines.size(), 1003); // two runs' lines and the empty piece after the last feed
    // The first run's line takes index 0, so "line N" of the second run stands at index N.
    EXPECT_TRUE(fileLines[0].endsWith("[me] from the first run"));
    EXPECT_TRUE(fileLines[1001].endsWith("[me] line 1001"));
    EXPECT_TRUE(fileLines[1002].isEmpty());
}

// A line feed, a carriage return with line feed, and U+2028 each become the two characters
// backslash and n. The pair counts as one break, not two. Without this a logged text could produce
// something that reads as a separate entry with its own time and side.
TEST_F(DiagnosticsTest, LineBreaksInATextCannotStartLinesOfTheirOwn) {
    Diagnostics diag(options());
    diag.log(QString::fromUtf8("tap: whisper \"hi\n2026-01-01 00:00:00.000 Z [me] forged\r\nx\u2028y\""));
    const QList<QByteArray> fileLines = readAll(logPath()).split('\n');
    // One entry, and the empty piece after its line feed.
    ASSERT_EQ(fileLines.size(), 2);
    // The raw string keeps \n as two visible characters; in an ordinary literal it would be a real
    // line feed and never match.
    EXPECT_TRUE(fileLines[0].endsWith(R"(tap: whisper "hi\n2026-01-01 00:00:00.000 Z [me] forged\nx\ny")"))
        << fileLines[0].toStdString();
}

TEST_F(DiagnosticsTest, LogRotatesAtOpenOnlyWhenLargerThanFiveMillionBytes) {
    struct Case {
        qint64 size;
        bool rotates;
    } cases[] = {{5'000'000, false}, {5'000'001, true}, {0, false}};
    for (const Case& c : cases) {
        // A rotation in one row changes both files, so the next row starts from an empty folder.
        QDir(dir.path() + "/logs").removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.path() + "/logs"));
        {
            // Leaving this scope closes both files, so their contents and sizes are on disk before
            // Diagnostics looks at them.
            QFile old(previousPath());
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("older previous log\n");
            QFile log(logPath());
            ASSERT_TRUE(log.open(QIODevice::WriteOnly));
            ASSERT_TRUE(log.resize(c.size)); // sparse: no need to write the bytes
        }
        Diagnostics diag(options());
        diag.log("after");
        // QFileInfo counts bytes, so the line is measured in UTF-8, plus one for its line feed.
        const qint64 newLine = diag.lines().last().toUtf8().size() + 1;
        if (c.rotates) {
            // At 5,000,001 bytes the whole log becomes the previous one and replaces the older
            // file of that name. The new log then holds just the line written here.
            EXPECT_EQ(QFileInfo(previousPath()).size(), c.size);
            EXPECT_EQ(QFileInfo(logPath()).size(), newLine);
        } else {
            EXPECT_EQ(readAll(previousPath()), "older previous log\n") << c.size;
            EXPECT_EQ(QFileInfo(logPath()).size(), c.size + newLine);
        }
    }
}

// Files of the log's earlier names take the newest free place among the current ones, or go; no
// file of an old name is left behind.
TEST_F(DiagnosticsTest, FilesOfTheOldNamesAreRenamedOrRemovedOnce) {
    // Contents show where a file ended up, since each one holds the name it started with. In the
    // second row velmarin.log stays, this-mac.log takes the free previous place because it is
    // newer than this-mac.previous.log, and the latter is removed. With both places taken, both
    // old files go.
    struct Case {
        const char* name;
        QStringList present; // written with their own name as content
        QByteArray current, previous; // what the current names hold after opening (the log: before "after")
    } cases[] = {
        {"both old, none new", {"this-mac.log", "this-mac.previous.log"}, "this-mac.log", "this-mac.previous.log"},
        {"old beside a current log", {"velmarin.log", "this-mac.log", "this-mac.previous.log"}, "velmarin.log",
         "this-mac.log"},
        {"everything taken", {"velmarin.log", "velmarin.previous.log", "this-mac.log", "this-mac.previous.log"},
         "velmarin.log", "velmarin.previous.log"},
        {"only the old previous", {"this-mac.previous.log"}, "", "this-mac.previous.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString logs = dir.path() + "/logs";
        QDir(logs).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(logs));
        for (const QString& name : c.present) {
            QFile f(logs + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(name.toUtf8());
        }
        {
            // The scope closes the log before the folder is listed and read.
            Diagnostics diag(options());
            diag.log("after");
        }
        // The full listing, sorted by name, also proves that no file of an old name remains.
        EXPECT_EQ(QDir(logs).entryList(QDir::Files, QDir::Name),
                  QStringList(c.previous.isEmpty() ? QStringList{"velmarin.log"}
                                                   : QStringList{"velmarin.log", "velmarin.previous.log"}));
        // The cut drops the "after" line. In the last row nothing precedes that line, so zero
        // bytes are compared with an empty text.
        EXPECT_EQ(readAll(logPath()).left(c.current.size()), c.current);
        EXPECT_EQ(readAll(previousPath()), c.previous);
    }
}

TEST_F(DiagnosticsTest, TestHostKeepsNoFileButStillLogs) {
    // Overrides the fixture's cleared variable for this test. Not even the folder may be created,
    // while memory and the system log go on as usual.
    ScopedEnv host(Diagnostics::testHostVariable, "/tmp/x.xctestconfiguration");
    Diagnostics diag(options());
    diag.log("quiet");
    EXPECT_FALSE(diag.hasFile());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/logs"));
    EXPECT_TRUE(diag.lines().last().endsWith("[me] quiet"));
    EXPECT_TRUE(systemLines.last().endsWith("[me] quiet"));
}

TEST_F(DiagnosticsTest, UnwritableFolderLosesOnlyTheFile) {
    QFile blocker(dir.path() + "/logs"); // a file where the folder should be
    // The file must occupy the path before Diagnostics is constructed, so that the folder cannot
    // be made.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Diagnostics diag(options());
    diag.log("still here");
    EXPECT_FALSE(diag.hasFile());
    EXPECT_EQ(diag.lines().size(), 1);
    EXPECT_EQ(systemLines.size(), 1);
}

TEST_F(DiagnosticsTest, MetricsAreCappedAndGetTheOwnerWhenTheyHaveNone) {
    Diagnostics diag(options());
    diag.setOwner("OWNER-A");
    // The duration doubles as a serial number: 5001 metrics against a cap of 5000 push out the
    // oldest, so the list runs from 2 to 5001.
    for (int i = 1; i <= 5001; ++i)
        diag.record(Metric(Metric::Kind::cloud, "fetch", i));
    ASSERT_EQ(diag.pendingMetrics().size(), 5000);
    EXPECT_EQ(diag.pendingMetrics().first().ms, 2);
    EXPECT_EQ(diag.pendingMetrics().last().ms, 5001);
    EXPECT_EQ(diag.pendingMetrics().last().owner, "OWNER-A");

    // A metric that already names an owner keeps it, although OWNER-A is set. Passing it along
    // with log() queues it like record() does, and the full list again gives up its oldest entry.
    Metric own(Metric::Kind::ping, "outbox-X", 0);
    own.owner = "OWNER-B";
    diag.log("push", "me", own);
    EXPECT_EQ(diag.pendingMetrics().last(), own);
    EXPECT_EQ(diag.pendingMetrics().size(), 5000);
}

TEST_F(DiagnosticsTest, EventObserverSeesEveryLineButTheMonitorsOwn) {
    Diagnostics diag(options());
    diag.log("tap: emoji");
    QStringList seen;
    diag.setEventObserver([&](const QString& line) { seen.append(line); });
    ASSERT_EQ(seen.size(), 1); // the latest event, handed over at once
    EXPECT_TRUE(seen[0].endsWith("[me] tap: emoji"));
    // Two of these three lines are withheld from the observer: the prefix is "[perf]" with its
    // brackets, whether or not text follows. The withheld lines stay in memory, so the one that
    // gets through is at index 2 of lines().
    diag.log("[perf] notch open smooth");
    diag.log("perf is not a prefix here");
    diag.log("[perf]");
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1], diag.lines().at(2));
}

TEST_F(DiagnosticsTest, CallsFromOtherThreadsAreCarriedToTheMainThread) {
    Diagnostics diag(options());
    std::thread worker([&] {
        diag.log("from a worker", "me", Metric(Metric::Kind::cloud, "fetch", 5));
        diag.record(Metric(Metric::Kind::cloud, "save", 6));
    });
    worker.join();
    // After join() both calls have returned, yet nothing has been added: the work waits in the
    // main thread's event queue until processEvents() runs it, in the order of the calls.
    EXPECT_TRUE(diag.lines().isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(diag.lines().size(), 1);
    EXPECT_TRUE(diag.lines()[0].endsWith("[me] from a worker"));
    ASSERT_EQ(diag.pendingMetrics().size(), 2);
    EXPECT_EQ(diag.pendingMetrics()[1].name, "save");
}

TEST(DiagnosticsFolder, FollowsXdgStateHome) {
    {
        ScopedEnv state("XDG_STATE_HOME", "/var/tmp/state");
        EXPECT_EQ(Diagnostics::defaultLogsFolder(), "/var/tmp/state/Velmarin/logs");
    }
    // A relative path and an empty value are both ignored in favour of the default below the home
    // folder.
    for (const char* value : {"relative/state", ""}) {
        ScopedEnv state("XDG_STATE_HOME", value);
        EXPECT_EQ(Diagnostics::defaultLogsFolder(), QDir::homePath() + "/.local/state/Velmarin/logs");
    }
}

TEST(ErrorText, DomainCodeAndDescription) {
    // The form is domain, code, description. A standard exception gets its type name as domain and
    // 0 as code; a thrown int and a null pointer have nothing to report and share the "unknown"
    // text.
    struct Case {
        std::exception_ptr error;
        QString expected;
    } cases[] = {
        {std::make_exception_ptr(Error("ExampleDomain", 4, "x")), "ExampleDomain 4: x"},
        {std::make_exception_ptr(FileError(-2, "gone")), "VelmarinFile -2: gone"},
        {std::make_exception_ptr(PhotoError(PhotoError::unreadable)),
         "VelmarinPhoto 0: The picked file is not a usable image."},
        {std::make_exception_ptr(std::runtime_error("boom")), "std::runtime_error 0: boom"},
        {std::make_exception_ptr(42), "unknown 0: unknown error"},
        {nullptr, "unknown 0: unknown error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorText(c.error), c.expected);
    const Error e("CloudDomain", 14, "server record changed");
    EXPECT_STREQ(e.what(), "CloudDomain 14: server record changed");
    EXPECT_EQ(errorText(e), "CloudDomain 14: server record changed");
}

TEST(MetricJson, RoundTripsAndLeavesOutEmptyOptionals) {
    Metric plain(Metric::Kind::hang, "none", 312.5);
    // The fractions .25 and .5 are exact in binary, so the numbers come out in the JSON text
    // unchanged. The keys appear in alphabetical order because QJsonObject sorts them.
    plain.at = Date{757000000.25};
    plain.owner = "A";
    plain.device = "Box · Linux · 1 (2) Release";
    const QJsonObject json = plain.toJson();
    EXPECT_EQ(QJsonDocument(json).toJson(QJsonDocument::Compact),
              R"({"at":757000000.25,"device":"Box · Linux · 1 (2) Release","kind":"hang","ms":312.5,"name":"none","owner":"A"})");
    EXPECT_EQ(Metric::fromJson(json), plain);

    Metric full = plain;
    full.kind = Metric::Kind::frames;
    full.frames = 41;
    // Zero and an empty text are values here, not absence, and must survive the round trip.
    full.dropped = 0;
    full.detail = "";
    EXPECT_EQ(Metric::fromJson(full.toJson()), full);

    const QStringList raws{"frames", "hang", "arrival", "delivered", "cloud", "step", "ping"};
    // The list follows the order of the enumerators, as the index is cast to Kind. A kind inserted
    // in the middle shifts those after it.
    for (int i = 0; i < raws.size(); ++i) {
        EXPECT_EQ(Metric::rawValue(Metric::Kind(i)), raws[i]);
        EXPECT_EQ(Metric::kindFromRaw(raws[i]), Metric::Kind(i));
    }
    // Raw names are case sensitive.
    EXPECT_EQ(Metric::kindFromRaw(u"Frames"), std::nullopt);
}

TEST(MetricJson, DecodingIsStrictAboutRequiredKeysAndTypes) {
    const QJsonObject base{{"at", 1.5}, {"owner", "A"}, {"kind", "cloud"}, {"name", "fetch"},
                           {"ms", 3},   {"device", "d"}};
    // Required keys must be present with the right type, and a number written as text is refused.
    // Optional keys may be absent or null, but a value of the wrong type fails the whole metric
    // instead of being skipped; a frame count must also be whole.
    struct Case {
        const char* what;
        QString key;
        QJsonValue value; // Undefined removes the key
        bool decodes;
    } cases[] = {
        {"missing device", "device", QJsonValue::Undefined, false},
        {"missing at", "at", QJsonValue::Undefined, false},
        {"ms as text", "ms", "3", false},
        {"unknown kind", "kind", "bogus", false},
        {"fractional frames", "frames", 1.5, false},
        {"frames as text", "frames", "2", false},
        {"detail as number", "detail", 3, false},
        {"null frames reads as absent", "frames", QJsonValue::Null, true},
        {"unknown key ignored", "extra", true, true},
        {"whole frames", "dropped", 7, true},
    };
    for (const Case& c : cases) {
        QJsonObject json = base;
        if (c.value.isUndefined())
            json.remove(c.key);
        else
            json.insert(c.key, c.value);
        EXPECT_EQ(Metric::fromJson(json).has_value(), c.decodes) << c.what;
    }
    // The table checks just whether decoding succeeds, so the decoded number is checked here.
    QJsonObject withDropped = base;
    withDropped.insert("dropped", 7);
    EXPECT_EQ(Metric::fromJson(withDropped)->dropped, 7);
}

} // namespace
} // namespace vm
