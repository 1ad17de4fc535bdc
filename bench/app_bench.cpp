// Pushes reach the couple state: the partner is out of the live room, so an emoji tapped on one
// machine reaches the other through the service's push (after the sender's 3 s debounce), not
// through the receiving state's poll. The receiving side is the app's own delegate listening to
// its push channel; both talk to the real velmarin-cloud on loopback.

#include "app/app_delegate.h"
#include "cloud_process/cloud_process.h"
#include "mailbox/cloud_store.h"
#include "platform/cloud_database.h"
#include "platform/cloud_push.h"
#include "state/app_state.h"
#include "store/diagnostics.h"
#include "store/local_store.h"
#include "support/latency.h"
#include "testing/mailbox/cloud_mailbox.h"
#include "testing/state/couple.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <memory>
#include <vector>

namespace vm {
namespace {

struct Side {
    explicit Side(const test::CloudProcess& service)
        : store(Settings::inMemory()), diagnostics(test::quietLog(folder)),
          mailbox(test::cloudMailbox(service.httpBase(), store, diagnostics.get())) {}
    AppState::Created build(Mailbox& box) {
        AppState::Environment env = test::stateEnvironment(store, &box, folder, diagnostics.get());
        env.liveRoom = false; // the partner is out of the live room
        return AppState::create(env);
    }
    bool logged(const QString& prefix) const {
        for (const QString& line : diagnostics->lines())
            if (line.section(QStringLiteral("] "), 1).startsWith(prefix))
                return true;
        return false;
    }
    QTemporaryDir folder;
    LocalStore store;
    std::unique_ptr<Diagnostics> diagnostics;
    std::unique_ptr<CloudStore> mailbox;
};

struct CountingEffect final : EmojiEffectSink {
    void play(qint64 count, const QList<SentEmoji>&) override { arrived += count; }
    qint64 arrived = 0;
};

// Arg: the pause between taps in ms: 0 is back to back (the next tap waits out the rest of the
// sender's 3 s spacing), 3500 an isolated tap (uploaded at once).
void emojiThroughPush(benchmark::State& state) {
    const int pauseMs = int(state.range(0));
    test::CloudProcess service;
    if (!service.start()) {
        state.SkipWithError("velmarin-cloud did not start");
        return;
    }
    Side a(service), b(service);
    test::pairStores(a.store, QStringLiteral("A"), b.store, QStringLiteral("B"));

    // The receiving machine: the app's delegate with its push channel.
    CountingEffect effect;
    AppDelegate::Services s(b.store);
    s.clock = &Clock::system();
    s.diagnostics = b.diagnostics.get();
    s.effects = &effect;
    s.mailbox = [&b]() -> Mailbox* { return b.mailbox.get(); };
    s.makeState = [&b](Mailbox& box) { return AppDelegate::MadeState::from(b.build(box)); };
    s.geometry = [] { return std::optional<NotchGeometry>(); };
    AppDelegate app(std::move(s));
    const QString token = CloudDatabase::tokenText(b.store.accountToken());
    CloudPushChannel pushes(QUrl(service.httpBase()), token);
    app.listen(pushes, token);
    pushes.start();
    app.applicationDidFinishLaunching();

    std::unique_ptr<AppState> sender = a.build(*a.mailbox).state;
    sender->start();
    if (!QTest::qWaitFor([&] { return pushes.isReady() && b.logged(QStringLiteral("ping subscription saved: outbox-")); },
                         15000)) {
        state.SkipWithError("the push channel or the subscription did not come up");
        return;
    }
    QTest::qWait(1500); // let the launch syncs settle

    std::vector<double> latencies;
    int pings = 0;
    for (auto _ : state) {
        const qint64 before = effect.arrived;
        QElapsedTimer timer;
        timer.start();
        sender->sendEmoji(QStringLiteral("💖"), EmojiMode::notch);
        if (!QTest::qWaitFor([&] { return effect.arrived > before; }, 30000)) {
            state.SkipWithError("an emoji did not arrive");
            break;
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        latencies.push_back(seconds * 1000);
        state.SetIterationTime(seconds);
        QTest::qWait(pauseMs);
    }
    // Which sync found each emoji: the push's, or the poll's.
    int byPoll = 0;
    for (const QString& line : b.diagnostics->lines()) {
        pings += line.contains(QStringLiteral("] [ping] found "));
        byPoll += line.contains(QStringLiteral("] [poll] found "));
    }
    state.counters["found_by_ping"] = pings;
    state.counters["found_by_poll"] = byPoll;
    bench::reportLatencies(state, std::move(latencies));
}
BENCHMARK(emojiThroughPush)->ArgName("pauseMs")->Arg(0)->Arg(3500)->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vm
