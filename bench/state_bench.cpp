// The couple state's costs:
// - tap-to-arrival latency of an emoji through the real velmarin-cloud on loopback, with the
//   partner in the live room (a ring starts the partner's sync) and without it (a push starts
//   it), for an isolated tap and for back-to-back taps (which wait out the 1 s or 3 s debounce);
// - the CPU time of one sync (in-memory mailbox, virtual time);
// - the idle cost of a running couple state: timer wake-ups and CPU per minute of idle time.

#include "cloud_process/cloud_process.h"
#include "mailbox/cloud_store.h"
#include "platform/cloud_database.h"
#include "platform/cloud_push.h"
#include "state/app_state.h"
#include "store/diagnostics.h"
#include "store/local_store.h"
#include "store/sealing.h"
#include "support/latency.h"
#include "testing/mailbox/cloud_mailbox.h"
#include "testing/mailbox/memory_mailbox.h"
#include "testing/platform/virtual_clock.h"
#include "testing/state/couple.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace vm {
namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One machine of a couple: its store, its log and its mailbox.
struct Machine {
    explicit Machine(std::unique_ptr<Mailbox> box)
        : store(Settings::inMemory()), diagnostics(test::quietLog(folder)), mailbox(std::move(box)) {}
    std::unique_ptr<AppState> build(Clock& clock, bool liveRoom,
                                    std::function<std::unique_ptr<LiveRoom>(const SymmetricKey&, Pairing::Role)> room = {}) {
        AppState::Environment env = test::stateEnvironment(store, mailbox.get(), folder, diagnostics.get(), clock);
        env.liveRoom = liveRoom;
        env.makeLiveRoom = std::move(room);
        return AppState::create(env).state;
    }

    QTemporaryDir folder;
    LocalStore store;
    std::unique_ptr<Diagnostics> diagnostics;
    std::unique_ptr<Mailbox> mailbox;
};

// Two paired states on one in-memory cloud in virtual time; `stateClock` is what the states see.
struct MemoryCouple {
    MemoryCouple(VirtualClock& clock, Clock& stateClock)
        : a(std::make_unique<MemoryMailbox>(clock)),
          b(std::make_unique<MemoryMailbox>(clock, static_cast<MemoryMailbox&>(*a.mailbox).cloud())) {
        test::pairStores(a.store, QStringLiteral("A"), b.store, QStringLiteral("B"));
        sa = a.build(stateClock, false);
        sb = b.build(stateClock, false);
    }
    Machine a, b;
    std::unique_ptr<AppState> sa, sb;
};

// Runs the event loop until cond() holds; woken by wake() (from the event being waited for), not
// by polling, so the wait adds no delay of its own. False after timeoutMs.
class EventWait {
public:
    bool until(const std::function<bool()>& cond, int timeoutMs) {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop_, &QEventLoop::quit);
        guard.start(timeoutMs);
        while (!cond() && guard.isActive())
            loop_.exec();
        return cond();
    }
    // Lets `seconds` pass with the event loop turning.
    void pass(double seconds) {
        QTimer::singleShot(int(seconds * 1000), &loop_, &QEventLoop::quit);
        loop_.exec();
    }
    void wake() { loop_.quit(); }

private:
    QEventLoop loop_;
};

// Tap-to-arrival of an emoji through velmarin-cloud: with both machines in the live room (a ring
// starts the partner's sync), or without it (the partner hears of it through the push channel,
// as the app wires it: a push asks for a sync). Isolated taps come after a quiet spell longer
// than the emoji debounce, so each uploads at once; back-to-back taps come right after the
// previous arrival, so each waits out the debounce.
void tapToArrival(benchmark::State& state) {
    const bool liveRoom = state.range(0) != 0;
    const bool isolated = state.range(1) != 0;
    test::CloudProcess service;
    if (!service.start()) {
        state.SkipWithError("velmarin-cloud did not start");
        return;
    }
    qputenv("VELMARIN_LIVE_URL", service.wsBase().toUtf8());
    Machine a(nullptr), b(nullptr);
    a.mailbox = test::cloudMailbox(service.httpBase(), a.store, a.diagnostics.get());
    b.mailbox = test::cloudMailbox(service.httpBase(), b.store, b.diagnostics.get());
    test::pairStores(a.store, QStringLiteral("A"), b.store, QStringLiteral("B"));
    auto sa = a.build(Clock::system(), liveRoom);
    auto sb = b.build(Clock::system(), liveRoom);
    EventWait wait;
    int arrived = 0;
    sb->setOnEmojisArrived([&](qint64 n, const QList<SentEmoji>&) {
        arrived += int(n);
        wait.wake();
    });
    std::unique_ptr<CloudPushChannel> push;
    if (!liveRoom) {
        bool subscribed = false;
        spawn([](Mailbox& box, QString owner, bool& done) -> Task<void> {
            co_await box.subscribeForPings(owner);
            done = true;
        }(*b.mailbox, a.store.myId(), subscribed));
        push = std::make_unique<CloudPushChannel>(QUrl(service.httpBase()),
                                                  CloudDatabase::tokenText(b.store.accountToken()));
        QObject::connect(push.get(), &CloudPushChannel::pushed, push.get(),
                         [&] { sb->requestSync(SyncSource::ping); });
        push->start();
        if (!QTest::qWaitFor([&] { return subscribed && push->isReady(); }, 15000)) {
            state.SkipWithError("the push channel did not open");
            return;
        }
    }
    sa->start();
    sb->start();
    if (liveRoom &&
        !QTest::qWaitFor([&] { return sa->live()->partnerHere() && sb->live()->partnerHere(); }, 15000)) {
        state.SkipWithError("the live room did not connect");
        return;
    }
    // The launch syncs and uploads settle.
    const auto idle = [&] {
        return !sa->isSyncing() && !sb->isSyncing() && !sa->isSaving() && !sb->isSaving();
    };
    if (!QTest::qWaitFor(idle, 15000)) {
        state.SkipWithError("the launch syncs did not end");
        return;
    }
    const double quiet = (liveRoom ? AppState::emojiGapPartnerHere : AppState::emojiGap) + 0.5;
    std::vector<double> latencies;
    for (auto _ : state) {
        if (isolated) {
            wait.pass(quiet);
            wait.until(idle, 15000);
        }
        const int before = arrived;
        QElapsedTimer timer;
        timer.start();
        sa->sendEmoji(QStringLiteral("💖"), EmojiMode::notch);
        if (!wait.until([&] { return arrived > before; }, 30000)) {
            state.SkipWithError("an emoji did not arrive");
            break;
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        latencies.push_back(seconds * 1000);
        state.SetIterationTime(seconds);
    }
    bench::reportLatencies(state, std::move(latencies));
    qunsetenv("VELMARIN_LIVE_URL");
}
BENCHMARK(tapToArrival)->ArgNames({"liveRoom", "isolated"})->Args({1, 1})->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(tapToArrival)->ArgNames({"liveRoom", "isolated"})->Args({1, 0})->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(tapToArrival)->ArgNames({"liveRoom", "isolated"})->Args({0, 1})->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(tapToArrival)->ArgNames({"liveRoom", "isolated"})->Args({0, 0})->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// A partner outbox at its fullest: 24 recent emojis, 9 earlier whispers, 12 care actions.
Outbox fullOutbox(Date now) {
    Outbox o;
    o.emojisSent = 1000;
    QList<SentEmoji> recent;
    for (int i = 0; i < 24; ++i)
        recent.append(SentEmoji{QStringLiteral("💖"), EmojiMode::notch, now});
    o.recentEmojis = recent;
    o.lastEmoji = recent.last();
    QList<Message> earlier;
    for (int i = 0; i < 9; ++i)
        earlier.append(Message{QUuid::createUuid(), QStringLiteral("a whisper of some length"), BannerMode::three, now});
    o.earlierMessages = earlier;
    o.message = earlier.last();
    o.mood = QStringLiteral("🥰");
    o.petAdoption = PetAdoption{PetKind::cat, QStringLiteral("Mochi"), now};
    QList<PetAction> care;
    for (int i = 0; i < 12; ++i)
        care.append(PetAction{PetCare::pet, now});
    o.petCare = care;
    o.lastSeen = now;
    return o;
}

// One sync on the in-memory mailbox: with nothing new, and with one new emoji each time.
void oneSync(benchmark::State& state) {
    const bool news = state.range(0) != 0;
    VirtualClock clock;
    MemoryCouple couple(clock, clock);
    Machine& a = couple.a;
    Machine& b = couple.b;
    AppState* sa = couple.sa.get();
    Outbox partner = fullOutbox(clock.now());
    const SymmetricKey key = pairKey(b.store.privateKey(), a.store.privateKey().publicKey(), QStringLiteral("BENCH7"));
    auto publish = [&] {
        spawn(b.mailbox->putOutbox(seal(partner.toJson(), key), b.store.myId()));
        clock.runDue();
    };
    publish();
    spawn(sa->runSync(SyncSource::poll));
    clock.runDue();
    for (auto _ : state) {
        if (news) {
            state.PauseTiming();
            partner.emojisSent += 1;
            publish();
            state.ResumeTiming();
        }
        spawn(sa->runSync(SyncSource::poll));
        clock.runDue();
    }
}
BENCHMARK(oneSync)->ArgName("news")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Counts the timers a running state sets: each is one wake-up of the main thread.
class CountingClock final : public Clock {
public:
    explicit CountingClock(VirtualClock& inner) : inner_(inner) {}
    Date now() const override { return inner_.now(); }
    double uptime(Kind kind) const override { return inner_.uptime(kind); }
    TimerId schedule(double seconds, Kind kind, std::function<void()> fn) override {
        ++timers;
        return inner_.schedule(seconds, kind, std::move(fn));
    }
    void cancel(TimerId id) override { inner_.cancel(id); }
    qint64 timers = 0;

private:
    VirtualClock& inner_;
};

// A started couple state left alone: per minute of idle time, after the boost has ended.
void idleMinute(benchmark::State& state) {
    VirtualClock clock;
    CountingClock counting(clock);
    MemoryCouple couple(clock, counting);
    couple.sa->start();
    couple.sb->start();
    clock.advance(900); // past the boost
    qint64 minutes = 0;
    const qint64 timersBefore = counting.timers;
    const double cpuBefore = cpuSeconds();
    for (auto _ : state) {
        clock.advance(60);
        ++minutes;
    }
    const double cpu = cpuSeconds() - cpuBefore;
    // Both machines run in this process: per machine.
    state.counters["wakeups_per_min"] = double(counting.timers - timersBefore) / double(minutes) / 2;
    state.counters["cpu_ms_per_min"] = cpu * 1000 / double(minutes) / 2;
}
BENCHMARK(idleMinute)->Iterations(60)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vm
