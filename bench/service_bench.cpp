// velmarin-cloud under load, measured from outside on loopback with plain Beast clients (no Qt
// on the client's hot path either): batch fetches, durable saves, save-to-push latency, ring
// latency among idle rooms, a mass of websocket handshakes and memory per idle room. Service CPU
// per operation is read from /proc of the service process. VELMARIN_CLOUD_BENCH_BINARY names
// another build of the service to compare against.

#include "support/latency.h"

#include <benchmark/benchmark.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <QByteArray>
#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

class Service {
public:
    Service() {
        QString binary = qEnvironmentVariable("VELMARIN_CLOUD_BENCH_BINARY");
        if (binary.isEmpty())
            binary = QStringLiteral(VELMARIN_CLOUD_BINARY);
        m_process.setProgram(binary);
        m_process.setArguments({"--port", "0", "--data", m_data.path(), "--keepalive-ms", "10000"});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        m_process.waitForStarted();
        while (m_process.waitForReadyRead(15000)) {
            const QByteArray line = m_process.readLine();
            if (line.startsWith("listening ")) {
                m_port = line.trimmed().split(' ').last().toUShort();
                return;
            }
        }
        qFatal("velmarin-cloud did not start");
    }
    ~Service() {
        m_process.kill();
        m_process.waitForFinished();
    }
    unsigned short port() const { return m_port; }
    // User plus system CPU seconds of the service so far.
    double cpuSeconds() const {
        std::ifstream f("/proc/" + std::to_string(m_process.processId()) + "/stat");
        std::string s((std::istreambuf_iterator<char>(f)), {});
        std::istringstream rest(s.substr(s.rfind(')') + 2));
        std::string skip;
        for (int i = 0; i < 11; ++i)
            rest >> skip;
        double user = 0, sys = 0;
        rest >> user >> sys;
        return (user + sys) / double(sysconf(_SC_CLK_TCK));
    }
    double rssMiB() const {
        std::ifstream f("/proc/" + std::to_string(m_process.processId()) + "/status");
        std::string line;
        while (std::getline(f, line))
            if (line.rfind("VmRSS:", 0) == 0)
                return std::stod(line.substr(6)) / 1024.0;
        return 0;
    }

private:
    QTemporaryDir m_data;
    QProcess m_process;
    unsigned short m_port = 0;
};

Service& service() {
    static Service s;
    return s;
}

std::string token() {
    return QUuid::createUuid().toByteArray(QUuid::Id128).toStdString() + "tokentokentoken";
}
std::string ownerId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }
// A sealed payload as the app sends it: 2.5 KB of Base64.
const std::string& payload() {
    static const std::string p = QByteArray(1900, 's').toBase64().toStdString();
    return p;
}

// One keep-alive HTTP connection.
class Client {
public:
    Client() : m_socket(m_io) { m_socket.connect({asio::ip::make_address("127.0.0.1"), service().port()}); }
    int post(const std::string& target, const std::string& body, const std::string& tok) {
        http::request<http::string_body> req{http::verb::post, target, 11};
        req.set(http::field::host, "127.0.0.1");
        req.set(http::field::authorization, "Bearer " + tok);
        req.set(http::field::content_type, "application/json");
        req.body() = body;
        req.prepare_payload();
        http::write(m_socket, req);
        http::response<http::string_body> res;
        http::read(m_socket, m_buffer, res);
        return res.result_int();
    }

private:
    asio::io_context m_io;
    tcp::socket m_socket;
    beast::flat_buffer m_buffer;
};

std::string outboxBody(const std::string& id) {
    return R"({"record":{"recordType":"Outbox","recordName":"outbox-)" + id +
           R"(","fields":{"ownerId":{"type":"string","value":")" + id + R"("},"payload":{"type":"bytes","value":")" +
           payload() + R"("}}}})";
}
std::string subscriptionBody(const std::string& subId, const std::string& id) {
    return R"({"subscription":{"subscriptionId":")" + subId + R"(","recordType":"Outbox","filter":{"field":"ownerId","value":{"type":"string","value":")" +
           id + R"("}}}})";
}

struct Couple {
    std::string tokA = token(), tokB = token(), idA = ownerId(), idB = ownerId();
};

// N couples with their outbox and receipts records and four subscriptions each.
std::vector<Couple>& couples(size_t n) {
    static std::vector<Couple> list;
    if (list.size() >= n)
        return list;
    const size_t from = list.size();
    list.resize(n);
    std::vector<std::thread> threads;
    const size_t workers = 32;
    for (size_t w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            Client c;
            for (size_t i = from + w; i < n; i += workers) {
                Couple& k = list[i];
                c.post("/v1/records/save", outboxBody(k.idA), k.tokA);
                c.post("/v1/records/save", outboxBody(k.idB), k.tokB);
                for (const char* kind : {"outbox-", "fast-"}) {
                    c.post("/v1/subscriptions", subscriptionBody(kind + k.idB, k.idB), k.tokA);
                    c.post("/v1/subscriptions", subscriptionBody(kind + k.idA, k.idA), k.tokB);
                }
            }
        });
    for (auto& t : threads)
        t.join();
    return list;
}

// Runs `op` from `threads` clients for `perThread` operations each; sets rate and CPU counters.
template <class Op>
void load(benchmark::State& state, int threads, int perThread, const char* name, Op op) {
    for (auto _ : state) {
        const double cpu0 = service().cpuSeconds();
        const auto t0 = Clock::now();
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                Client c;
                for (int i = 0; i < perThread; ++i)
                    op(c, t, i);
            });
        for (auto& t : pool)
            t.join();
        const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        const double cpu = service().cpuSeconds() - cpu0;
        const double ops = double(threads) * perThread;
        state.counters[std::string(name) + "/s"] = ops / secs;
        state.counters["service_cpu_us/op"] = cpu / ops * 1e6;
        state.counters[std::string(name) + "/cpu_s"] = cpu > 0 ? ops / cpu : 0;
    }
}

void BM_BatchFetch(benchmark::State& state) {
    auto& list = couples(size_t(state.range(0)));
    load(state, 16, 2000, "fetches", [&](Client& c, int t, int i) {
        const Couple& k = list[size_t(t * 7919 + i) % list.size()];
        c.post("/v1/records/fetch", R"({"recordNames":["outbox-)" + k.idA + R"(","receipts-)" + k.idA + R"("]})", k.tokB);
    });
}
BENCHMARK(BM_BatchFetch)->Arg(1000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DurableSave(benchmark::State& state) {
    auto& list = couples(size_t(state.range(0)));
    load(state, 64, 100, "saves", [&](Client& c, int t, int i) {
        const Couple& k = list[size_t(t * 7919 + i) % list.size()];
        c.post("/v1/records/save", outboxBody(k.idA), k.tokA);
    });
}
BENCHMARK(BM_DurableSave)->Arg(1000)->Arg(10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A websocket client on its own thread's io_context (sync calls).
struct Ws {
    asio::io_context io;
    websocket::stream<tcp::socket> ws{io};
    explicit Ws(const std::string& target, const std::string& auth = {}) {
        ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), service().port()});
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
};

void BM_SaveToPush(benchmark::State& state) {
    auto& list = couples(size_t(state.range(0)));
    const Couple& k = list[list.size() / 2];
    Ws channel("/v1/push", "Bearer " + k.tokA);
    while (channel.read().find("ready") == std::string::npos) {
    }
    Client c;
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        c.post("/v1/records/save", outboxBody(k.idB), k.tokB);
        int pushes = 0;
        while (pushes < 2) // the outbox and fast subscriptions both fire
            pushes += channel.read().find("\"push\"") != std::string::npos;
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    vm::bench::reportLatencies(state, std::move(ms));
}
BENCHMARK(BM_SaveToPush)->Arg(10000)->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);

std::string roomId() {
    return QCryptographicHash::hash(QUuid::createUuid().toByteArray(), QCryptographicHash::Sha256).toHex().toStdString();
}

// Idle two-member rooms held open with async handshakes, many at once.
struct IdleRooms {
    asio::io_context io;
    std::vector<std::unique_ptr<websocket::stream<tcp::socket>>> sockets;
    std::atomic<int> open{0};
    void add(int rooms) {
        const tcp::endpoint to{asio::ip::make_address("127.0.0.1"), service().port()};
        for (int r = 0; r < rooms; ++r) {
            const std::string id = roomId();
            for (const char* side : {"inviter", "joiner"}) {
                auto ws = std::make_unique<websocket::stream<tcp::socket>>(io);
                auto* raw = ws.get();
                const std::string target = "/v1/room/" + id + "?me=" + side;
                raw->next_layer().async_connect(to, [this, raw, target](beast::error_code ec) {
                    if (ec)
                        return;
                    raw->async_handshake("127.0.0.1", target, [this](beast::error_code e) {
                        if (!e)
                            ++open;
                    });
                });
                sockets.push_back(std::move(ws));
            }
        }
        io.restart();
        io.run();
    }
};

void BM_MassHandshakes(benchmark::State& state) {
    for (auto _ : state) {
        IdleRooms rooms;
        const double rss0 = service().rssMiB();
        const auto t0 = Clock::now();
        rooms.add(int(state.range(0)) / 2);
        const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        state.counters["handshakes"] = rooms.open.load();
        state.counters["seconds"] = secs;
        const double perRoomKiB = (service().rssMiB() - rss0) * 1024.0 / (rooms.open.load() / 2.0);
        state.counters["KiB/idle_room"] = perRoomKiB;
        state.counters["idle_rooms/GiB"] = perRoomKiB > 0 ? 1024.0 * 1024.0 / perRoomKiB : 0;
    }
}
BENCHMARK(BM_MassHandshakes)->Arg(8000)->Arg(10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RingAmongIdleRooms(benchmark::State& state) {
    IdleRooms idle;
    idle.add(int(state.range(0)) / 2);
    const std::string id = roomId();
    Ws a("/v1/room/" + id + "?me=inviter"), b("/v1/room/" + id + "?me=joiner");
    while (b.read() != "here 2") {
    }
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        a.ws.write(asio::buffer(std::string("ring")));
        while (b.read() != "ring") {
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        // Isolated taps: wait out the ring limit's refill so none is dropped.
        std::this_thread::sleep_for(std::chrono::milliseconds(210));
    }
    vm::bench::reportLatencies(state, std::move(ms));
    state.counters["idle_sockets"] = idle.open.load();
}
BENCHMARK(BM_RingAmongIdleRooms)->Arg(0)->Arg(8000)->Iterations(50)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
