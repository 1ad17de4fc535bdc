// Live room on a real velmarin-cloud (loopback only):
//   BM_RingLatency   time from LiveBell::ring on one side to onCheck on the other (median, p99)
//   BM_IdleRooms     the service's resident memory per idle room socket, as rooms per GiB

#include "mailbox/live_bell.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWebSocket>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

// velmarin-cloud on 127.0.0.1, a free port and a throw-away data folder, for one benchmark.
class Service {
public:
    Service() {
        process_.setReadChannel(QProcess::StandardOutput);
        process_.start(QStringLiteral(VELMARIN_CLOUD_BINARY),
                       {"--listen", "127.0.0.1", "--port", "0", "--data", data_.path()});
        if (!process_.waitForStarted(15000) || !process_.waitForReadyRead(15000))
            return;
        const QList<QByteArray> parts = process_.readLine().trimmed().split(' ');
        if (parts.size() == 3 && parts[0] == "listening")
            port_ = parts[2].toUShort();
    }
    ~Service() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    bool ok() const { return port_ != 0; }
    QUrl base() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port_)); }
    // VmRSS of the service, in bytes.
    qint64 residentBytes() const {
        QFile status(QStringLiteral("/proc/%1/status").arg(process_.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
        return -1;
    }

private:
    QTemporaryDir data_;
    QProcess process_;
    quint16 port_ = 0;
};

// Turns the event loop until cond() holds or timeoutMs pass; returns cond().
template <class Cond>
bool pumpUntil(Cond cond, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!cond() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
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
    Service service;
    if (!service.ok()) {
        state.SkipWithError("velmarin-cloud did not start");
        return;
    }
    const QByteArray key = randomKey();
    vm::LiveBell ana(key, vm::Pairing::Role::inviter, service.base());
    vm::LiveBell ben(key, vm::Pairing::Role::joiner, service.base());
    int anaChecks = 0, benChecks = 0;
    ana.onCheck = [&] { ++anaChecks; };
    ben.onCheck = [&] { ++benChecks; };
    ana.start();
    ben.start();
    if (!pumpUntil([&] { return ana.partnerHere() && ben.partnerHere(); }, 10000)) {
        state.SkipWithError("the bells did not meet");
        return;
    }

    std::vector<double> latencies;
    bool fromAna = true;
    for (auto _ : state) {
        // The room passes at most 5 rings a second per socket: pace them, outside the timing.
        pumpFor(220);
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
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) { return latencies[std::min(latencies.size() - 1, size_t(q * latencies.size()))]; };
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
}
BENCHMARK(BM_RingLatency)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_IdleRooms(benchmark::State& state) {
    const int rooms = int(state.range(0));
    for (auto _ : state) {
        Service service;
        if (!service.ok()) {
            state.SkipWithError("velmarin-cloud did not start");
            return;
        }
        pumpFor(200); // let the service settle before the baseline
        const qint64 before = service.residentBytes();
        std::vector<std::unique_ptr<QWebSocket>> sockets;
        int open = 0;
        for (int i = 0; i < rooms; ++i) {
            auto socket = std::make_unique<QWebSocket>();
            QObject::connect(socket.get(), &QWebSocket::connected, [&open] { ++open; });
            QUrl url = service.base();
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
        const qint64 perRoom = std::max<qint64>(1, (service.residentBytes() - before) / rooms);
        state.counters["bytes_per_room"] = double(perRoom);
        state.counters["rooms_per_GiB"] = double(qint64(1) << 30) / double(perRoom);
    }
}
BENCHMARK(BM_IdleRooms)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
