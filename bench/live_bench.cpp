// Live room on a real velmarin-cloud (loopback only):
//   BM_RingLatency   time from LiveBell::ring on one side to onCheck on the other (median, p99)
//   BM_IdleRooms     the service's resident memory per idle room socket, as rooms per GiB

#include "cloud_process/cloud_process.h"
#include "mailbox/live_bell.h"
#include "support/latency.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QWebSocket>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

// The service for one benchmark; its log (a line per room socket) would bury the results.
vm::test::CloudProcess::Options quietService() {
    vm::test::CloudProcess::Options options;
    options.showLog = false;
    return options;
}

// VmRSS of a process, in bytes; -1 when it cannot be read.
qint64 residentBytes(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Turns the event loop until cond() holds or timeoutMs pass; returns cond(). Sleeps in the
// event loop until something happens (a frame, a timer): no spinning, no fixed 10 ms steps.
template <class Cond>
bool pumpUntil(Cond cond, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    QTimer wake; // the deadline itself is an event
    wake.setSingleShot(true);
    wake.start(timeoutMs);
    while (!cond() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return cond();
}

void pumpFor(int ms) {
    pumpUntil([] { return false; }, ms);
}

QByteArray randomKey() {
    QByteArray key(32, '\0');
    for (char& c : key)
        c = char(QRandomGenerator::system()->bounded(256));
    return key;
}

void BM_RingLatency(benchmark::State& state) {
    vm::test::CloudProcess service(quietService());
    if (!service.start()) {
        state.SkipWithError("velmarin-cloud did not start");
        return;
    }
    const QUrl base(service.wsBase());
    const QByteArray key = randomKey();
    vm::LiveBell ana(key, vm::Pairing::Role::inviter, base);
    vm::LiveBell ben(key, vm::Pairing::Role::joiner, base);
    int anaChecks = 0, benChecks = 0;
    ana.onCheck = [&] { ++anaChecks; };
    ben.onCheck = [&] { ++benChecks; };
    ana.start();
    ben.start();
    if (!pumpUntil([&] { return ana.partnerHere() && ben.partnerHere(); }, 10000)) {
        state.SkipWithError("the bells did not meet");
        return;
    }

    // Isolated taps (range 0) are paced past the ring limit's refill; back-to-back taps (range 1)
    // come in bursts of four, within the limit, with the pause only between bursts.
    const bool backToBack = state.range(0) == 1;
    std::vector<double> latencies;
    bool fromAna = true;
    int tap = 0;
    for (auto _ : state) {
        // The room passes at most 5 rings a second per side: pace them, outside the timing.
        if (!backToBack || tap % 8 == 0)
            pumpFor(backToBack ? 1100 : 220);
        ++tap;
        vm::LiveBell& ringer = fromAna ? ana : ben;
        int& heard = fromAna ? benChecks : anaChecks;
        const int before = heard;
        const auto t0 = std::chrono::steady_clock::now();
        ringer.ring();
        const bool arrived = pumpUntil([&] { return heard != before; }, 5000);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
        if (!arrived) {
            state.SkipWithError("a ring was lost");
            return;
        }
        state.SetIterationTime(took.count());
        latencies.push_back(took.count() * 1000);
        fromAna = !fromAna;
    }
    vm::bench::reportLatencies(state, std::move(latencies));
}
BENCHMARK(BM_RingLatency)->Arg(0)->Arg(1)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_IdleRooms(benchmark::State& state) {
    const int rooms = int(state.range(0));
    for (auto _ : state) {
        vm::test::CloudProcess service(quietService());
        if (!service.start()) {
            state.SkipWithError("velmarin-cloud did not start");
            return;
        }
        pumpFor(200); // let the service settle before the baseline
        const qint64 before = residentBytes(service.processId());
        std::vector<std::unique_ptr<QWebSocket>> sockets;
        int open = 0;
        for (int i = 0; i < rooms; ++i) {
            auto socket = std::make_unique<QWebSocket>();
            QObject::connect(socket.get(), &QWebSocket::connected, [&open] { ++open; });
            QUrl url(service.wsBase());
            url.setPath(QStringLiteral("/v1/room/") + QString::fromLatin1(randomKey().toHex()));
            url.setQuery(QStringLiteral("me=inviter"));
            socket->open(url);
            sockets.push_back(std::move(socket));
        }
        if (!pumpUntil([&] { return open == rooms; }, 60000)) {
            state.SkipWithError("not every room opened");
            return;
        }
        pumpFor(200);
        const qint64 perRoom = std::max<qint64>(1, (residentBytes(service.processId()) - before) / rooms);
        state.counters["bytes_per_room"] = double(perRoom);
        state.counters["rooms_per_GiB"] = double(qint64(1) << 30) / double(perRoom);
    }
}
BENCHMARK(BM_IdleRooms)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
