// velmarin-cloud under load, measured from outside on loopback with plain Beast clients (no Qt
// on the client's hot path either): batch fetches as the service's loops grow, durable saves,
// save-to-push latency, ring latency among the most idle rooms one machine holds, a mass of
// websocket handshakes and memory per idle room. Service CPU per operation is read from /proc of
// the service process.

#include "support/latency.h"
#include "support/service.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include <QTemporaryDir>

namespace {

using namespace vm::bench;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The socket benchmarks' clients all come from 127.0.0.1 but stand for as many clients, each
// with an address of its own: the cap per address is lifted for them.
const QStringList kOneAddressForMany = {"--max-connections-per-address", "200000"};

// The service shared by the record benchmarks, which share its couples too.
ServiceProcess& service() {
    static ServiceProcess s;
    return s;
}

struct Couple {
    std::string tokA = token(), tokB = token(), idA = ownerId(), idB = ownerId();
};

// Runs `perWorker(worker)` on `workers` threads and waits for all.
template <class Work>
void onThreads(int workers, Work perWorker) {
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&perWorker, w] { perWorker(w); });
    for (auto& t : threads)
        t.join();
}

// N couples with their outbox records and, with `subscribe`, four subscriptions each.
std::vector<Couple> makeCouples(const ServiceProcess& to, size_t n, bool subscribe) {
    std::vector<Couple> list(n);
    constexpr int workers = 32;
    onThreads(workers, [&](int w) {
        HttpClient c(to.endpoint());
        for (size_t i = size_t(w); i < n; i += workers) {
            const Couple& k = list[i];
            c.post("/v1/records/save", outboxBody(k.idA), k.tokA);
            c.post("/v1/records/save", outboxBody(k.idB), k.tokB);
            if (!subscribe)
                continue;
            for (const char* kind : {"outbox-", "fast-"}) {
                c.post("/v1/subscriptions", subscriptionBody(kind + k.idB, k.idB), k.tokA);
                c.post("/v1/subscriptions", subscriptionBody(kind + k.idA, k.idA), k.tokB);
            }
        }
    });
    return list;
}

std::vector<Couple>& couples(size_t n) {
    static std::vector<Couple> list;
    if (list.size() < n) {
        auto more = makeCouples(service(), n - list.size(), true);
        list.insert(list.end(), more.begin(), more.end());
    }
    return list;
}

// Batch fetches (two names each, one found, as the app fetches a partner's outbox and receipts)
// from 64 keep-alive connections on four client threads, each waiting for its answer before
// asking again: enough to keep every loop of the service busy. The service runs with --threads
// N (0: one loop per core).
void BM_BatchFetch(benchmark::State& state) {
    const int loops = int(state.range(0));
    ServiceProcess svc({"--threads", QString::number(loops)});
    // Requests written out once, so the clients spend their CPU on the traffic alone.
    std::vector<std::string> requests;
    for (const Couple& k : makeCouples(svc, 1000, false)) {
        std::ostringstream raw;
        raw << postRequest("/v1/records/fetch", fetchBody({"outbox-" + k.idA, "receipts-" + k.idA}), k.tokB);
        requests.push_back(raw.str());
    }
    constexpr int clientThreads = 4, perThread = 16, fetches = 120000;
    for (auto _ : state) {
        std::atomic<int> left{fetches};
        const CpuMeter meter(svc);
        onThreads(clientThreads, [&](int t) {
            asio::io_context io;
            for (int c = 0; c < perThread; ++c)
                asio::co_spawn(io, [&, seed = t * perThread + c]() -> asio::awaitable<void> {
                    beast::tcp_stream s(io);
                    co_await s.async_connect(svc.endpoint(), asio::use_awaitable);
                    beast::flat_buffer buffer;
                    for (size_t i = size_t(seed) * 7919; left.fetch_sub(1) > 0; ++i) {
                        co_await asio::async_write(s, asio::buffer(requests[i % requests.size()]), asio::use_awaitable);
                        http::response<http::string_body> res;
                        co_await http::async_read(s, buffer, res, asio::use_awaitable);
                        if (res.result() != http::status::ok)
                            throw std::runtime_error("fetch refused");
                    }
                }, asio::detached);
            io.run();
        });
        rateCounters(state, "fetches", fetches, meter);
    }
    state.counters["loops"] = loops ? loops : std::thread::hardware_concurrency();
}
BENCHMARK(BM_BatchFetch)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DurableSave(benchmark::State& state) {
    auto& list = couples(size_t(state.range(0)));
    constexpr int threads = 64, perThread = 100;
    for (auto _ : state) {
        const CpuMeter meter(service());
        onThreads(threads, [&](int t) {
            HttpClient c(service().endpoint());
            for (int i = 0; i < perThread; ++i) {
                const Couple& k = list[size_t(t * 7919 + i) % list.size()];
                c.post("/v1/records/save", outboxBody(k.idA), k.tokA);
            }
        });
        rateCounters(state, "saves", threads * perThread, meter);
    }
}
BENCHMARK(BM_DurableSave)->Arg(1000)->Arg(10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A websocket client with blocking calls.
struct Ws {
    asio::io_context io;
    websocket::stream<tcp::socket> ws{io};
    Ws(const tcp::endpoint& to, const std::string& target, const std::string& auth = {}) {
        ws.next_layer().connect(to);
        if (!auth.empty())
            ws.set_option(websocket::stream_base::decorator([auth](websocket::request_type& r) {
                r.set(http::field::authorization, auth);
            }));
        ws.handshake("127.0.0.1", target);
    }
    std::string read() {
        beast::flat_buffer b;
        ws.read(b);
        return beast::buffers_to_string(b.data());
    }
    void readUntil(const std::string& frame) {
        while (read() != frame) {
        }
    }
};

// One save at a time, each timed to both of its pushes' arrival.
void BM_SaveToPush(benchmark::State& state) {
    auto& list = couples(size_t(state.range(0)));
    const Couple& k = list[list.size() / 2];
    Ws channel(service().endpoint(), "/v1/push", "Bearer " + k.tokA);
    while (channel.read().find("ready") == std::string::npos) {
    }
    HttpClient c(service().endpoint());
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        c.post("/v1/records/save", outboxBody(k.idB), k.tokB);
        int pushes = 0;
        while (pushes < 2) // the outbox and fast subscriptions both fire
            pushes += channel.read().find("\"push\"") != std::string::npos;
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    reportLatencies(state, std::move(ms));
}
BENCHMARK(BM_SaveToPush)->Arg(10000)->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);

// Idle two-member rooms on a thread of their own. Each member keeps a read pending, so it
// answers the service's pings and stays as long as the object lives.
class IdleRooms {
public:
    IdleRooms(const tcp::endpoint& to, int rooms) : m_to(to), m_target(rooms * 2) {
        for (int r = 0; r < rooms; ++r) {
            const std::string id = roomId();
            for (const char* side : {"inviter", "joiner"})
                join("/v1/room/" + id + "?me=" + side);
        }
        m_thread = std::thread([this] { m_io.run(); });
    }
    ~IdleRooms() {
        m_io.stop();
        m_thread.join();
    }
    // Waits until every member has its handshake done or failed; how many are open then.
    int waitOpen() {
        std::unique_lock g(m_lock);
        m_settled.wait(g, [this] { return m_done == m_target; });
        return m_open;
    }
    int open() const {
        std::lock_guard g(m_lock);
        return m_open;
    }

private:
    struct Member {
        explicit Member(asio::io_context& io) : ws(io) {}
        websocket::stream<tcp::socket> ws;
        beast::flat_buffer in;
    };
    void join(const std::string& target) {
        auto m = std::make_shared<Member>(m_io);
        m->ws.next_layer().async_connect(m_to, [this, m, target](beast::error_code ec) {
            if (ec)
                return settle(false);
            m->ws.async_handshake("127.0.0.1", target, [this, m](beast::error_code e) {
                settle(!e);
                if (!e)
                    read(m);
            });
        });
    }
    void read(const std::shared_ptr<Member>& m) {
        m->ws.async_read(m->in, [this, m](beast::error_code ec, size_t) {
            if (ec) {
                std::lock_guard g(m_lock);
                --m_open;
                return;
            }
            m->in.clear();
            read(m);
        });
    }
    void settle(bool opened) {
        std::lock_guard g(m_lock);
        m_open += opened;
        if (++m_done == m_target)
            m_settled.notify_all();
    }

    asio::io_context m_io;
    tcp::endpoint m_to;
    const int m_target;
    mutable std::mutex m_lock;
    std::condition_variable m_settled;
    int m_done = 0, m_open = 0;
    std::thread m_thread;
};

// A mass reconnect after a restart: this many websockets (two-member rooms) handshaking at once.
void BM_MassHandshakes(benchmark::State& state) {
    raiseDescriptorLimit();
    for (auto _ : state) {
        ServiceProcess svc(kOneAddressForMany);
        const double rss0 = svc.rssMiB();
        const auto t0 = Clock::now();
        IdleRooms rooms(svc.endpoint(), int(state.range(0)) / 2);
        const int open = rooms.waitOpen();
        state.counters["seconds"] = std::chrono::duration<double>(Clock::now() - t0).count();
        state.counters["handshakes"] = open;
        const double perRoomKiB = (svc.rssMiB() - rss0) * 1024.0 / (open / 2.0);
        state.counters["KiB/idle_room"] = perRoomKiB;
        state.counters["idle_rooms/GiB"] = perRoomKiB > 0 ? 1024.0 * 1024.0 / perRoomKiB : 0;
    }
}
BENCHMARK(BM_MassHandshakes)->Arg(10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Ring latency (sent by one member, read by the other) among this many idle sockets. Isolated
// taps: one ring at a time, each room's rings far enough apart that its limit never drops one.
// Back to back: five rings at once in a room (all its limit allows), each timed from its own
// send, reported apart as burst_*.
void BM_RingAmongIdleRooms(benchmark::State& state) {
    raiseDescriptorLimit();
    ServiceProcess svc(kOneAddressForMany);
    IdleRooms idle(svc.endpoint(), int(state.range(0)) / 2);
    const int open = idle.waitOpen();
    if (open < state.range(0))
        state.SkipWithError(("only " + std::to_string(open) + " idle sockets opened").c_str());
    constexpr int probes = 4, burst = 5;
    std::vector<std::unique_ptr<Ws>> a, b;
    for (int i = 0; i < probes; ++i) {
        const std::string id = roomId();
        a.push_back(std::make_unique<Ws>(svc.endpoint(), "/v1/room/" + id + "?me=inviter"));
        b.push_back(std::make_unique<Ws>(svc.endpoint(), "/v1/room/" + id + "?me=joiner"));
        b.back()->readUntil("here 2");
    }
    const std::string ring = "ring";
    // Paced taps: the next room every 55 ms, so each room rings every 220 ms (its limit refills
    // a ring every 200 ms).
    std::vector<double> isolated, backToBack;
    auto next = Clock::now();
    int n = 0;
    for (auto _ : state) {
        std::this_thread::sleep_until(next);
        next += 55ms;
        const int room = n++ % probes;
        const auto t0 = Clock::now();
        a[room]->ws.write(asio::buffer(ring));
        b[room]->readUntil(ring);
        isolated.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    // Bursts: each room's five once its whole limit is back (over a second apart).
    for (int i = 0; i < int(state.iterations()) / burst; ++i) {
        std::this_thread::sleep_until(next);
        next += 300ms;
        const int room = i % probes;
        std::vector<Clock::time_point> sent;
        for (int r = 0; r < burst; ++r) {
            sent.push_back(Clock::now());
            a[room]->ws.write(asio::buffer(ring));
        }
        for (int r = 0; r < burst; ++r) {
            b[room]->readUntil(ring);
            backToBack.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent[size_t(r)]).count());
        }
    }
    reportLatencies(state, std::move(isolated));
    state.counters["burst_median_ms"] = percentile(backToBack, 50);
    state.counters["burst_p99_ms"] = percentile(backToBack, 99);
    state.counters["idle_sockets"] = idle.open();
}
BENCHMARK(BM_RingAmongIdleRooms)->Arg(0)->Arg(18000)->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);

// Photo records as the app stores them (one per owner, a 5 MiB asset each, a fresh account per
// record as each install has its own) until the data folder holds `range(0)` MiB: the service's
// resident memory per stored MiB, then the time a restart takes to listen again on that folder.
void BM_StoredAssetsAndRestart(benchmark::State& state) {
    const qint64 targetMiB = state.range(0);
    const std::string image = QByteArray(5 * 1024 * 1024, 'j').toBase64().toStdString();
    for (auto _ : state) {
        QTemporaryDir data;
        const auto options = [&] {
            return vm::test::CloudProcess::Options{{"--keepalive-ms", "10000"}, data.path(), 120000, true, 0,
                                                   qEnvironmentVariable("VELMARIN_CLOUD_BENCH_BINARY")};
        };
        auto cloud = std::make_unique<vm::test::CloudProcess>(options());
        if (!cloud->start())
            qFatal("%s", qPrintable(cloud->errorText()));
        const double rss0 = rssMiBOf(cloud->processId());
        const qint64 records = targetMiB * 1024 / (image.size() / 1024);
        std::atomic<qint64> next{0};
        const tcp::endpoint to{asio::ip::make_address("127.0.0.1"), cloud->port()};
        onThreads(8, [&](int) {
            HttpClient c(to);
            for (qint64 i = next++; i < records; i = next++) {
                const std::string id = ownerId();
                const std::string body = R"({"record":{"recordType":"Photo","recordName":"photo-)" + id +
                                         R"(","fields":{"ownerId":{"type":"string","value":")" + id +
                                         R"("},"image":{"type":"asset","value":")" + image + R"("}}}})";
                if (c.post("/v1/records/save", body, token()) != 200)
                    qFatal("could not save a photo");
            }
        });
        const double storedMiB = double(records) * double(image.size()) / (1024.0 * 1024.0);
        state.counters["stored_MiB"] = storedMiB;
        state.counters["rss_MiB_per_stored_MiB"] = (rssMiBOf(cloud->processId()) - rss0) / storedMiB;
        cloud->kill();
        cloud = std::make_unique<vm::test::CloudProcess>(options());
        const auto t0 = Clock::now();
        if (!cloud->start())
            qFatal("%s", qPrintable(cloud->errorText()));
        state.counters["restart_s"] = std::chrono::duration<double>(Clock::now() - t0).count();
        state.counters["restart_rss_MiB"] = rssMiBOf(cloud->processId());
    }
}
BENCHMARK(BM_StoredAssetsAndRestart)->Arg(1024)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
