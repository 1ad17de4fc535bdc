// velmarin-cloud on loopback, as the app uses it: outbox saves and outbox-and-receipts batch
// reads of many couples at once (rates), and the latency from one partner's outbox save to the
// other's push callback (median and p99). Starts its own service on a free port in a temporary
// folder; nothing leaves 127.0.0.1.

#include "cloud_process/cloud_process.h"
#include "mailbox/cloud_store.h"
#include "platform/cloud_push.h"
#include "store/diagnostics.h"
#include "support/latency.h"
#include "support/service.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <memory>
#include <vector>

namespace {

using namespace vm;

// One service for the whole run, started on first use and stopped with the application.
std::unique_ptr<test::CloudProcess> service;

QString baseUrl() {
    if (!service) {
        service = std::make_unique<test::CloudProcess>();
        if (!service->start())
            qFatal("%s", qPrintable(service->errorText()));
        qAddPostRoutine([] { service.reset(); });
    }
    return service->httpBase();
}

QString token() {
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 8);
    return CloudDatabase::tokenText(bytes);
}

QString ownerId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

Diagnostics& quietLog() {
    static QTemporaryDir folder;
    static Diagnostics log([] {
        Diagnostics::Options o;
        o.logsFolder = folder.path();
        o.systemLog = [](const QString&) {};
        return o;
    }());
    return log;
}

std::unique_ptr<CloudStore> account() {
    CloudDatabase::Options options;
    options.baseUrl = QUrl(baseUrl());
    options.token = token();
    return std::make_unique<CloudStore>(std::make_shared<CloudDatabase>(options), 60, &quietLog());
}

// Turns the event loop until cond() holds (bounded: a stuck service fails the run). Sleeps until
// something happens; the deadline is an event too. (processEvents with a time limit drops
// WaitForMoreEvents and would spin.)
void pumpUntil(const std::function<bool()>& cond) {
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(30000);
    while (!cond()) {
        if (!deadline.isActive())
            qFatal("the cloud service stopped answering");
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

struct Couple {
    std::unique_ptr<CloudStore> a, b;
    QString idA = ownerId(), idB = ownerId();
};

std::vector<Couple> couples(int count) {
    std::vector<Couple> list(count);
    for (Couple& c : list) {
        c.a = account();
        c.b = account();
    }
    return list;
}

// Runs one task per couple side at once and waits for all of them.
template <class MakeTask>
void together(std::vector<Couple>& list, MakeTask make) {
    int pending = 0;
    for (Couple& c : list) {
        for (bool first : {true, false}) {
            ++pending;
            spawn([](Task<void> t, int* left) -> Task<void> {
                co_await std::move(t);
                --*left;
            }(make(&c, first), &pending));
        }
    }
    pumpUntil([&] { return pending == 0; });
}

void BM_OutboxSaves(benchmark::State& state) {
    auto list = couples(int(state.range(0)));
    const QByteArray payload(2048, 's');
    const bench::CpuMeter meter(service->processId());
    for (auto _ : state) {
        together(list, [&](Couple* c, bool first) {
            return first ? c->a->putOutbox(payload, c->idA) : c->b->putOutbox(payload, c->idB);
        });
    }
    bench::rateCounters(state, "saves", double(state.iterations() * list.size() * 2), meter);
}
BENCHMARK(BM_OutboxSaves)->Arg(10)->Arg(100)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BatchFetches(benchmark::State& state) {
    auto list = couples(int(state.range(0)));
    together(list, [](Couple* c, bool first) {
        return first ? c->a->putOutbox("o", c->idA) : c->b->putReceipts("r", c->idB);
    });
    const bench::CpuMeter meter(service->processId());
    for (auto _ : state) {
        together(list, [](Couple* c, bool first) -> Task<void> {
            if (first)
                co_await c->a->fetchOutboxAndReceipts(c->idB);
            else
                co_await c->b->fetchOutboxAndReceipts(c->idA);
        });
    }
    bench::rateCounters(state, "fetches", double(state.iterations() * list.size() * 2), meter);
}
BENCHMARK(BM_BatchFetches)->Arg(10)->Arg(100)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PushLatency(benchmark::State& state) {
    auto me = account();
    auto partner = account();
    const QString partnerId = ownerId();
    bool subscribed = false;
    spawn([](CloudStore* s, QString id, bool* done) -> Task<void> {
        co_await s->subscribeForPings(id);
        *done = true;
    }(me.get(), partnerId, &subscribed));
    pumpUntil([&] { return subscribed; });
    CloudPushChannel channel(QUrl(baseUrl()), me->database()->token());
    int pushes = 0;
    QObject::connect(&channel, &CloudPushChannel::pushed, [&](QString id, bool) {
        if (id.startsWith(u"outbox-"))
            ++pushes;
    });
    channel.start();
    pumpUntil([&] { return channel.isReady(); });

    std::vector<double> ms;
    QElapsedTimer timer;
    for (auto _ : state) {
        const int before = pushes;
        timer.start();
        spawn(partner->putOutbox("news", partnerId));
        pumpUntil([&] { return pushes > before; });
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    bench::reportLatencies(state, std::move(ms));
}
BENCHMARK(BM_PushLatency)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
