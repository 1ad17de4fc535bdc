// CloudStore's transport against the real service: the busy retry, request timeouts, the two
// expected failures, pairing and metric reads of records written by hand, ownership of
// diagnostics, account status and the subscription log lines. Waits run on a virtual clock;
// only the service's own answers take real time.

#include "mailbox/cloud_store.h"
#include "mailbox/support/cloud_fixture.h"
#include "pairing/pairing_records.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <functional>

namespace vm {
namespace {

using test::newCode;
using test::newOwnerId;

// The record's name is built from the owner's id, so a second save for the same owner addresses
// the same record, and reading "outbox-" plus that id finds it again.
CloudRecord outboxRecord(const QString& owner, const QByteArray& payload) {
    return CloudRecord("Outbox", "outbox-" + owner, {{"ownerId", owner}, {"payload", payload}});
}

// One service process serves the whole suite, while GoogleTest builds a new fixture, and with it a
// new clock and log, for each test. Records therefore outlive the test that wrote them, which is
// why tests take fresh owner ids and codes instead of fixed names.
class CloudStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { service_ = test::startService(); }
    static void TearDownTestSuite() { service_.reset(); }
    // The service lives on after the test. A test that stops early at a failed ASSERT may leave
    // faults armed that it never used up, and without this reset they would hit the next test's
    // requests.
    void TearDown() override { test::armFault(base(), QJsonObject{{"count", 0}}); }

    static QString base() { return service_->httpBase(); }
    // Each call without a token makes a new one, so two databases from two calls stand for two
    // accounts. The ownership tests rely on that. The database keeps a pointer to the fixture's
    // clock, so it must not outlive the test.
    std::shared_ptr<CloudDatabase> database(QString url = base(), QString token = test::newToken()) {
        return std::make_shared<CloudDatabase>(CloudDatabase::Options{QUrl(url), token, &clock_});
    }
    CloudStore store(std::shared_ptr<CloudDatabase> db) { return CloudStore(std::move(db), 60, &log_.diagnostics()); }
    // Waits for the task and hands back its result; what the task throws comes out here, so a
    // failing set-up step fails the test and EXPECT_THROW can wrap the call.
    template <class T>
    T run(Task<T> task) { return test::await(std::move(task), &clock_); }
    bool pumpUntil(const std::function<bool()>& cond) { return test::pumpUntil(cond, &clock_); }

    // The code of the CloudError a finished task failed with, or -1.
    template <class T>
    static int cloudCode(test::Run<T>& run) {
        try {
            run.get();
        } catch (const CloudError& e) {
            return e.code();
        }
        // Reached only when get() returned normally, so -1 means success. An exception that is not
        // a CloudError isn't caught above: it leaves the function and fails the test rather than
        // passing for a code.
        return -1;
    }

    // The five transport primitives, each on an owner whose outbox exists.
    using Primitive = std::function<Task<void>(CloudStore&, const QString& owner)>;
    // Filled by position in primitives(), so the order of the names here and of the lambdas there
    // must stay the same. All five have one signature, so a swap would still compile and test the
    // wrong call.
    struct Primitives {
        Primitive save, insert, fetch, batch, joinSlots;
    };
    static Primitives primitives() {
        // Awaits a task and drops its result, so reads with different result types fit the one
        // Task<void> signature. Being static, it can be used by the lambdas below without a
        // capture, and the task is a by-value parameter, so it lives in the coroutine's frame
        // until the await is over.
        static auto discard = [](auto task) -> Task<void> { co_await std::move(task); };
        return {
            [](CloudStore& s, const QString& o) { return s.saveRecord(outboxRecord(o, "2")); },
            [](CloudStore& s, const QString& o) {
                // A new code for each call keeps the name free; a repeated one would fail as
                // already existing instead of showing how the transport behaves.
                return s.insertRecord(CloudRecord("Invite", "invite-" + newCode(), {{"inviterId", o}}));
            },
            [](CloudStore& s, const QString& o) { return discard(s.fetchRecord("outbox-" + o)); },
            [](CloudStore& s, const QString& o) { return discard(s.fetchOutboxAndReceipts(o)); },
            [](CloudStore& s, const QString&) { return discard(s.fetchJoinSlots(newCode())); },
        };
    }

    // A fresh account whose outbox exists, with `fault` armed for the next requests.
    struct Armed {
        // The tests unpack this with a structured binding in this order: database, store, owner,
        // request count. The hidden object behind the binding keeps the store alive while a
        // started task still refers to it.
        std::shared_ptr<CloudDatabase> db;
        CloudStore store;
        QString owner;
        quint64 requests; // sent before the fault applies
    };
    Armed armed(const QJsonObject& fault) {
        auto db = database();
        Armed a{db, store(db), newOwnerId(), 0};
        // Must come before the fault is armed, or this save would take the fault meant for the
        // request under test. It also gives the fetch and batch primitives a record to find.
        run(a.store.saveRecord(outboxRecord(a.owner, "1")));
        test::armFault(base(), fault);
        // Read after the set-up save, which has already been counted. With one request for that
        // save the count is 1, so a first attempt brings it to 2 and a retry to 3.
        a.requests = db->requestsSent();
        return a;
    }

    // Static because SetUpTestSuite runs before any fixture object exists.
    static inline std::unique_ptr<test::CloudProcess> service_;
    VirtualClock clock_;
    test::TestLog log_;
};

TEST_F(CloudStoreTest, BusyAnswerIsLoggedWaitedOutAndTriedOnceMore) {
    const Primitives p = primitives();
    struct Case {
        const char* name;
        Primitive primitive;
        int code;
        double retryAfter;
        // The wait as the log line must print it: 0.25 stays "0.25", while a whole number keeps
        // one decimal, so 3 becomes "3.0".
        QString shown;
        // How many requests in a row get the busy answer. With 1 the retry goes through; with 2
        // the retry is busy as well and its error must reach the caller.
        int busyAnswers;
    };
    const std::vector<Case> cases{
        {"save", p.save, 23, 2.5, "2.5", 1},
        {"insert", p.insert, 6, 3, "3.0", 1},
        {"fetch", p.fetch, 7, 0.25, "0.25", 1},
        {"batch", p.batch, 23, 1, "1.0", 1},
        {"join slots", p.joinSlots, 23, 2.5, "2.5", 1},
        {"save busy twice", p.save, 23, 2.5, "2.5", 2},
        {"fetch busy twice", p.fetch, 7, 0.25, "0.25", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [db, s, owner, requests] =
            armed(QJsonObject{{"count", c.busyAnswers}, {"code", c.code}, {"retryAfter", c.retryAfter}});
        // All cases write to the same log, so each one counts only the lines added after this
        // point.
        const qsizetype lines = log_.texts().size();

        auto attempt = test::start(c.primitive(s, owner));
        // Also ends when the attempt finishes, so a call that fails without waiting is caught by
        // the next assertion at once instead of running into the pump's limit.
        ASSERT_TRUE(pumpUntil([&] { return log_.texts().size() > lines || attempt->done; }));
        ASSERT_FALSE(attempt->done);
        EXPECT_EQ(log_.texts().last(), QStringLiteral("CloudKit busy (%1); waiting %2 s").arg(c.code).arg(c.shown));
        // Stops a millisecond short of the wait: for 2.5 s the clock moves 2.499 s and the count
        // must still be one request. The last 0.001 s then has to send the second.
        clock_.advance(c.retryAfter - 0.001);
        EXPECT_EQ(db->requestsSent(), requests + 1);
        clock_.advance(0.001);
        EXPECT_EQ(db->requestsSent(), requests + 2);
        ASSERT_TRUE(pumpUntil([&] { return attempt->done; }));
        EXPECT_EQ(cloudCode(*attempt), c.busyAnswers == 1 ? -1 : c.code);
        // One line even when both answers were busy: the second busy answer starts no further
        // wait, and the request count below confirms that there is no third try.
        EXPECT_EQ(log_.texts().size(), lines + 1);
        EXPECT_EQ(db->requestsSent(), requests + 2);
    }
}

TEST_F(CloudStoreTest, CancellingTheBusyWaitMakesNoSecondRequest) {
    auto db = database();
    CloudStore s = store(db);
    test::armFault(base(), QJsonObject{{"count", 1}, {"code", 23}, {"retryAfter", 5}});
    const qsizetype lines = log_.texts().size();
    auto attempt = test::start(s.saveRecord(outboxRecord(newOwnerId(), "x")));
    ASSERT_TRUE(pumpUntil([&] { return log_.texts().size() > lines; }));
    // Cancelled only once the log line shows that the wait has begun; any earlier and the cancel
    // would strike the request itself, not the wait.
    attempt->handle.cancel();
    ASSERT_TRUE(pumpUntil([&] { return attempt->done; }));
    EXPECT_THROW(attempt->get(), Cancelled);
    // Goes well past the 5 s the service asked for, so a retry timer that had survived the cancel
    // would fire here and raise the count to 2.
    clock_.advance(10);
    EXPECT_EQ(db->requestsSent(), 1u);
}

TEST_F(CloudStoreTest, MissingAndTakenNamesAnswerAtOnce) {
    auto db = database();
    CloudStore s = store(db);
    const QString owner = newOwnerId();
    const QString code = newCode();
    // Takes the name "invite-" plus this code, which the last case then tries to insert again.
    run(s.putInvite(Invite{owner, "Ana", QByteArray(32, 'k'), Date{}}, code));
    struct Case {
        const char* name;
        std::function<Task<bool>()> expected; // true when the answer is the expected one
    };
    // These lambdas are coroutines with captures, and the captures live in the closure, not in the
    // coroutine's frame. The vector must therefore outlive each run, as it does here; calling a
    // temporary lambda would leave the coroutine with dangling references.
    const std::vector<Case> cases{
        {"missing record", [&]() -> Task<bool> { co_return !(co_await s.fetchRecord("outbox-" + newOwnerId())); }},
        {"missing photo", [&]() -> Task<bool> { co_return !(co_await s.fetchPhoto(newOwnerId())); }},
        {"missing pair", [&]() -> Task<bool> { co_return co_await s.fetchOutboxAndReceipts(newOwnerId()) == OutboxAndReceipts{}; }},
        {"taken name", [&]() -> Task<bool> {
             const CloudRecord again = CloudRecord("Invite", "invite-" + code, {{"inviterId", owner}});
             try {
                 co_await s.insertRecord(again);
             } catch (const MailboxError& e) {
                 // Only this kind counts as expected. Another MailboxError gives false, and so
                 // does an insert that succeeds, through the return below.
                 co_return e.kind() == MailboxError::alreadyExists;
             }
             co_return false;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quint64 requests = db->requestsSent();
        const qsizetype lines = log_.texts().size();
        EXPECT_TRUE(run(c.expected()));
        // One request and no new log line: an expected failure must not enter the busy retry. For
        // the missing pair it also means that outbox and receipts are read in a single request.
        EXPECT_EQ(db->requestsSent(), requests + 1);
        EXPECT_EQ(log_.texts().size(), lines);
    }
}

TEST_F(CloudStoreTest, BatchReadHandsBackEachRecordsOwnFailure) {
    CloudStore s = store(database());
    const QString owner = newOwnerId();
    // Only the outbox is written, so the batch below asks for one record that exists and one that
    // doesn't.
    run(s.putOutbox("sealed", owner));
    const QString missing = "receipts-" + owner;
    const CloudFetchResults results = run(s.fetchRecords({"outbox-" + owner, missing}));
    // The missing name still has an entry, holding its own error in place of a record. One missing
    // record thus neither fails the whole call nor drops out of the result.
    ASSERT_EQ(results.size(), 2u);
    const auto* found = std::get_if<CloudRecord>(&results.at("outbox-" + owner));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found->get<QByteArray>("payload"), QByteArray("sealed"));
    const auto* failure = std::get_if<CloudError>(&results.at(missing));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), CloudError::unknownItem);
}

TEST_F(CloudStoreTest, OnlyTheTwoReadsGiveUpAfterTenSeconds) {
    const Primitives p = primitives();
    const std::vector<std::tuple<const char*, Primitive, bool>> cases{
        {"fetch", p.fetch, true},
        {"batch", p.batch, true},
        {"save", p.save, false},
        {"insert", p.insert, false},
        {"join slots", p.joinSlots, false},
    };
    for (const auto& [name, primitive, givesUp] : cases) {
        SCOPED_TRACE(name);
        // The service holds its answer for 700 ms of real time, while the ten seconds pass on the
        // virtual clock. The clock can so be moved past the limit before the answer arrives.
        auto [db, s, owner, requests] = armed(QJsonObject{{"count", 1}, {"stallMs", 700}});

        auto attempt = test::start(primitive(s, owner));
        clock_.advance(9.99);
        EXPECT_FALSE(attempt->done);
        // Brings the total to 10.01 s, just past the limit. The two reads now fail, while the
        // others keep waiting and succeed when the held answer comes.
        clock_.advance(0.02);
        ASSERT_TRUE(pumpUntil([&] { return attempt->done; }));
        EXPECT_EQ(cloudCode(*attempt), givesUp ? int(CloudError::networkFailure) : -1);
        // A read that timed out is not sent again; the retry is for busy answers alone.
        EXPECT_EQ(db->requestsSent(), requests + 1);
    }
}

TEST_F(CloudStoreTest, TheTenSecondsAreTheLongestWaitForMoreData) {
    // A hand-driven answer on loopback, so the gaps between its parts pass in virtual time.
    QTcpServer server;
    // Port 0 lets the system pick a free port, which is then read back for the database's address.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QPointer<QTcpSocket> peer;
    QByteArray request;
    // Sets peer anew for each connection, so the second read further down works whether the client
    // reuses its connection or opens another.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, [&] { request += peer->readAll(); });
    });
    auto db = database(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
    CloudStore s = store(db);
    const QString owner = newOwnerId();
    const QByteArray photo(256 * 1024, 'p');
    const CloudRecord record("Photo", "photo-" + owner, {{"ownerId", owner}, {"image", CloudAsset{{}, photo}}});
    // The answer has to look like the service's own, a "record" object in JSON, since the store
    // decodes it as usual and the photo is compared at the end.
    const QByteArray body = QJsonDocument(QJsonObject{{"record", recordToJson(record)}}).toJson(QJsonDocument::Compact);

    auto fetch = test::start(s.fetchPhoto(owner));
    ASSERT_TRUE(pumpUntil([&] { return request.contains("\r\n\r\n"); }));
    // Content-Length announces the full body up front, so the client knows that more is to come
    // and keeps the read open between the parts.
    peer->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\n\r\n");
    // Four parts 8 s apart: 32 s in all, but never 10 s without data.
    const qsizetype part = body.size() / 4 + 1;
    for (qsizetype at = 0; at < body.size(); at += part) {
        clock_.advance(8);
        ASSERT_FALSE(fetch->done) << "cut off after " << at << " bytes";
        peer->write(body.mid(at, part));
        const quint64 expected = quint64(std::min(at + part, body.size()));
        // Each part must have arrived before the clock moves on. If it were still under way, two
        // gaps of 8 s would add up to 16 s without data and the read would rightly time out.
        ASSERT_TRUE(pumpUntil([&] { return db->bytesReceived() >= expected || fetch->done; }));
    }
    ASSERT_TRUE(pumpUntil([&] { return fetch->done; }));
    EXPECT_EQ(fetch->get(), photo);

    // Once the data stops, the read gives up 10 s later.
    request.clear();
    auto stalled = test::start(s.fetchPhoto(owner));
    ASSERT_TRUE(pumpUntil([&] { return request.contains("\r\n\r\n"); }));
    peer->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\n\r\n" + body.left(part));
    // bytesReceived is a running total that still includes the first read, so the new part is
    // measured from here.
    const quint64 before = db->bytesReceived();
    ASSERT_TRUE(pumpUntil([&] { return db->bytesReceived() >= before + quint64(part); }));
    // The ten seconds count from the last data, not from the start of the read, so the clock moves
    // only after the part has been received.
    clock_.advance(9.99);
    EXPECT_FALSE(stalled->done);
    clock_.advance(0.02);
    ASSERT_TRUE(pumpUntil([&] { return stalled->done; }));
    EXPECT_EQ(cloudCode(*stalled), int(CloudError::networkFailure));
}

TEST_F(CloudStoreTest, PutPhotoLeavesNoTemporaryFile) {
    QTemporaryDir temp;
    const QByteArray previous = qgetenv("TMPDIR");
    // Temporary files go to the folder TMPDIR names, so pointing it at an empty one makes any file
    // left behind visible. The variable holds for the whole process and is set back at the end.
    qputenv("TMPDIR", temp.path().toUtf8());
    CloudStore mine = store(database());
    CloudStore other = store(database());
    const QString owner = newOwnerId();
    const QDir folder(temp.path());

    run(mine.putPhoto("sealed photo", owner));
    EXPECT_TRUE(folder.isEmpty());
    EXPECT_EQ(run(other.fetchPhoto(owner)), QByteArray("sealed photo"));
    // The photo belongs to the first account, so the second one's write is refused. The folder
    // must be empty after this failed send too, not just after a successful one.
    EXPECT_THROW(run(other.putPhoto("planted", owner)), CloudError);
    EXPECT_TRUE(folder.isEmpty());
    EXPECT_EQ(run(other.fetchPhoto(owner)), QByteArray("sealed photo"));

    qputenv("TMPDIR", previous);
}

// Past the account's storage quota a send fails at once with the quota error (no retry), and
// the photo stored before stays.
TEST_F(CloudStoreTest, APhotoPastTheQuotaFailsAtOnceAndKeepsTheStoredOne) {
    // A service of its own, so the tight quota does not touch the one shared by the suite. The
    // first photo's 300 KB fit into 1 MB; together with the 900 KB sent next they make 1200 KB.
    const auto small = test::startService({"--quota-mb", "1"});
    auto db = database(small->httpBase());
    CloudStore s = store(db);
    const QString owner = newOwnerId();
    const QByteArray first(300 * 1024, 'a');
    run(s.putPhoto(first, owner));
    const quint64 requests = db->requestsSent();
    // Stays -1 if the send succeeds, so the comparison below fails in that case too.
    int code = -1;
    try {
        run(s.putPhoto(QByteArray(900 * 1024, 'b'), owner));
    } catch (const CloudError& e) {
        code = e.code();
    }
    EXPECT_EQ(code, CloudError::quotaExceeded);
    EXPECT_EQ(db->requestsSent(), requests + 1);
    EXPECT_EQ(run(s.fetchPhoto(owner)), first);
}

TEST_F(CloudStoreTest, PairingReadsSkipRecordsWithMissingOrMistypedFields) {
    auto db = database();
    CloudStore s = store(db);
    const QString keyless = newCode();
    // Written through the database, not the store, because putInvite takes a complete Invite. This
    // record has no key, and the read must treat it like an invite that isn't there.
    run(db->insert(CloudRecord("Invite", "invite-" + keyless, {{"inviterId", newOwnerId()}, {"inviterName", QString("Ana")}})));
    EXPECT_EQ(run(s.fetchInvite(keyless)), std::nullopt);

    const QString code = newCode();
    run(s.putInvite(Invite{newOwnerId(), "Ana", QByteArray(32, 'a'), Date{}}, code));
    const Join three{newOwnerId(), "Three", QByteArray(32, '3')};
    const Join one{newOwnerId(), "One", QByteArray(32, '1')};
    auto joinRecord = [&](int slot, const Join& j) {
        return CloudRecord("Join", QStringLiteral("join-%1-%2").arg(code).arg(slot),
                      {{"joinerId", j.joinerId}, {"joinerName", j.joinerName}, {"joinerKey", j.joinerKey}});
    };
    // Slot 3 goes in before slot 1, so the expected order of one, then three, shows that joins
    // come back by slot and not by time of writing.
    run(db->insert(joinRecord(3, three)));
    run(db->insert(joinRecord(1, one)));
    // Slot 2 holds its key as text instead of bytes. It must be left out without hiding slot 3
    // behind it.
    run(db->insert(CloudRecord("Join", QStringLiteral("join-%1-2").arg(code),
                          {{"joinerId", newOwnerId()}, {"joinerName", QString("Two")}, {"joinerKey", QString("not bytes")}})));
    EXPECT_EQ(run(s.fetchJoins(code)), (std::vector<Join>{one, three}));
}

TEST_F(CloudStoreTest, MetricsComeFromEveryPageSortedByTime) {
    auto db = database();
    CloudStore s = store(db);
    const QString owner = newOwnerId();
    const QStringList kinds{"frames", "hang", "arrival", "delivered", "cloud", "step", "ping"};
    std::vector<CloudRecord> records;
    for (int i = 0; i < 130; ++i) {
        records.push_back(CloudRecord("Metric", "m-" + newOwnerId(),
                                 {{"ownerId", owner}, {"kind", kinds[i % kinds.size()]}, {"name", QString::number(i)},
                                  {"measuredAt", Date{double(QRandomGenerator::global()->bounded(1000000))}},
                                  {"ms", 1.5 * i}, {"frames", qint64(i)}, {"dropped", qint64(1)},
                                  {"detail", QString("poll")}, {"device", QString("box")}}));
    }
    // Has no measuredAt, so it is read as the distant past and sorts to the front. It counts: 130
    // numbered records and this one make the 131 expected, while the next three are dropped for an
    // unknown kind, a name that is a number and a different owner.
    records.push_back(CloudRecord("Metric", "m-" + newOwnerId(), {{"ownerId", owner}, {"kind", QString("cloud")}, {"name", QString("undated")}}));
    records.push_back(CloudRecord("Metric", "m-" + newOwnerId(), {{"ownerId", owner}, {"kind", QString("bogus")}, {"name", QString("skipped")}}));
    records.push_back(CloudRecord("Metric", "m-" + newOwnerId(), {{"ownerId", owner}, {"kind", QString("cloud")}, {"name", qint64(3)}}));
    records.push_back(CloudRecord("Metric", "m-" + newOwnerId(), {{"ownerId", newOwnerId()}, {"kind", QString("cloud")}, {"name", QString("other")}}));
    std::vector<std::shared_ptr<test::Run<CloudRecord>>> saves;
    for (const CloudRecord& r : records)
        saves.push_back(test::start(db->save(r)));
    // The saves were all started together and finish in any order; get() below then rethrows the
    // error of any that failed, so the count is not checked against a partial set.
    ASSERT_TRUE(pumpUntil([&] { return std::all_of(saves.begin(), saves.end(), [](auto& r) { return r->done; }); }));
    for (auto& save : saves)
        save->get();

    const quint64 requests = db->requestsSent();
    const std::vector<Metric> metrics = run(s.fetchMetrics(owner));
    EXPECT_GE(db->requestsSent(), requests + 2); // more than one page
    ASSERT_EQ(metrics.size(), 131u);
    EXPECT_EQ(metrics.front().name, "undated");
    EXPECT_EQ(metrics.front().at, Date::distantPast());
    EXPECT_EQ(metrics.front().frames, std::nullopt);
    EXPECT_EQ(metrics.front().device, QString());
    // The times are random, so the order of writing can't pass for sorted. Equal times are fine,
    // as the comparison is a strict less-than.
    EXPECT_TRUE(std::is_sorted(metrics.begin(), metrics.end(), [](auto& a, auto& b) { return a.at < b.at; }));
    // Record 7 checks every field: 7 % 7 is 0, so its kind is the first, "frames", and its ms is
    // 1.5 × 7 = 10.5.
    auto seven = std::find_if(metrics.begin(), metrics.end(), [](auto& m) { return m.name == "7"; });
    ASSERT_NE(seven, metrics.end());
    EXPECT_EQ(seven->kind, Metric::Kind::frames);
    EXPECT_EQ(seven->owner, owner);
    EXPECT_EQ(seven->ms, 10.5);
    EXPECT_EQ(seven->frames, 7);
    EXPECT_EQ(seven->dropped, 1);
    EXPECT_EQ(seven->detail, QString("poll"));
    EXPECT_EQ(seven->device, QString("box"));
}

TEST_F(CloudStoreTest, DiagnosticsCannotBePlantedForAnotherOwner) {
    auto mine = database();
    auto other = database();
    CloudStore s = store(other);
    const QString owner = newOwnerId();
    const QString quiet = newOwnerId();
    run(mine->save(outboxRecord(owner, "x")));
    // This owner has an outbox but no log yet. The refusal below can therefore not come from an
    // existing log record's owner; it has to follow from who owns the outbox.
    run(mine->save(outboxRecord(quiet, "x")));
    run(mine->save(CloudRecord("Log", "diag-" + owner, {{"text", QString("my log")}})));

    EXPECT_THROW(run(other->save(CloudRecord("Log", "diag-" + owner, {{"text", QString("planted")}}))), CloudError);
    EXPECT_THROW(run(other->save(CloudRecord("Log", "diag-" + quiet, {{"text", QString("planted")}}))), CloudError);
    // Read through the other account: anyone may read the log here, only writing is refused, and
    // the text is still the owner's.
    EXPECT_EQ(run(s.fetchDiagnostics(owner)), QString("my log"));
    EXPECT_EQ(run(s.fetchDiagnostics(quiet)), std::nullopt);
}

TEST_F(CloudStoreTest, AccountIsAvailableOnlyWhenTheServiceAcceptsTheToken) {
    const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(test::deadPort());
    struct Case {
        const char* name;
        QString url;
        QString token;
        bool available;
    };
    const std::vector<Case> cases{
        {"accepted", base(), test::newToken(), true},
        {"malformed token", base(), "short", false},
        {"no service", dead, test::newToken(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudStore s = store(database(c.url, c.token));
        // A refused token and an unreachable service must both come back as false; an exception
        // would leave run() and fail the test.
        EXPECT_EQ(run(s.isAccountAvailable()), c.available);
    }
}

TEST_F(CloudStoreTest, PingSubscriptionsAreSavedEachTimeAndLogged) {
    CloudStore s = store(database());
    const QString partner = newOwnerId();
    const QString both = QStringLiteral("outbox-%1, fast-%1").arg(partner);
    run(s.subscribeForPings(partner));
    run(s.subscribeForPings(partner));
    // Each call saves two subscriptions and logs after each. The total goes from 1 to 2 in the
    // first call and stays at 2 in the second, so saving again replaces a subscription instead of
    // adding one.
    EXPECT_EQ(log_.texts(), (QStringList{
                                "ping subscription saved: outbox-" + partner + "; this iCloud user has 1: outbox-" + partner,
                                "ping subscription saved: fast-" + partner + "; this iCloud user has 2: " + both,
                                "ping subscription saved: outbox-" + partner + "; this iCloud user has 2: " + both,
                                "ping subscription saved: fast-" + partner + "; this iCloud user has 2: " + both,
                            }));

    CloudStore offline = store(database(QStringLiteral("http://127.0.0.1:%1").arg(test::deadPort())));
    // Must return normally although nothing answers: the failure goes to the log, not to the
    // caller, and the second subscription is still tried after the first has failed.
    run(offline.subscribeForPings(partner));
    const QStringList lines = log_.texts().mid(4);
    ASSERT_EQ(lines.size(), 2);
    // Only the start is compared, since the text after the code describes the connection error and
    // isn't fixed by the test.
    EXPECT_TRUE(lines[0].startsWith("ping subscription FAILED: outbox-" + partner + ": VelmarinCloud 4: ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("ping subscription FAILED: fast-" + partner + ": VelmarinCloud 4: ")) << lines[1].toStdString();
}

} // namespace
} // namespace vm
