// A well-behaved couple's latencies while an attacker abuses velmarin-cloud. Each run starts the
// real service, lets one abuse reach full speed from 127.0.0.2 (its own threads and io_context),
// then times eight couples doing what the app does (save a 2.5 KB outbox record, fetch the
// partner's records, ring in the live room) from 127.0.0.1, so the per-address bounds that
// rightly stop the attacker never touch them. Counters: the couples' latencies, the service's CPU
// (cores busy) and what the attacker got done.

#include "support/latency.h"
#include "support/service.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <thread>

namespace {

using namespace vm::bench;
using asio::awaitable;
using asio::use_awaitable;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kAttackerAddress = "127.0.0.2";
constexpr auto kMeasure = 10s;      // the couples' run under each abuse
constexpr auto kCycle = 100ms;      // one save and one fetch per couple
constexpr int kRingEvery = 3;       // cycles: stays under the room's five rings a second
constexpr auto kOpTimeout = 5s;     // an answer later than this counts as a failure
constexpr int kCouples = 8;

enum Abuse { None, HugeLength, EndlessChunks, SlowHeaders, LargeBatches, Flood, HugeFrames, MailSpam,
             RoomFlood, PushChannels, QueryFlood, ManyValues, LargePhotos };
const char* const kAbuseNames[] = {"none",  "huge_content_length", "endless_chunked", "slow_headers",
                                   "large_batch_fetches", "connection_flood", "huge_ws_frames", "invite_spam",
                                   "room_socket_flood", "push_channels", "query_flood", "many_value_saves",
                                   "large_photo_saves"};

// ---- the attacker ------------------------------------------------------------------------------

// Abuse loops on their own io_context and threads, at full speed until stopped.
class Attacker {
public:
    explicit Attacker(tcp::endpoint to) : m_to(to) {}
    ~Attacker() {
        m_stop = true;
        m_io.stop();
        for (auto& t : m_threads)
            t.join();
    }
    const tcp::endpoint& to() const { return m_to; }
    bool stopping() const { return m_stop; }

    // Starts `count` copies of an abuse loop; the run starts once each has called ramped().
    void spawn(int count, const std::function<awaitable<void>(Attacker&)>& loop) {
        m_expected += count;
        for (int i = 0; i < count; ++i)
            asio::co_spawn(m_io, loop(*this), asio::detached);
    }
    void run(int threads) {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { m_io.run(); });
    }
    void ramped() {
        std::lock_guard g(m_lock);
        if (++m_ramped == m_expected)
            m_ready.notify_all();
    }
    bool waitRamped(std::chrono::seconds limit) {
        std::unique_lock g(m_lock);
        return m_ready.wait_for(g, limit, [this] { return m_ramped >= m_expected; });
    }

    std::atomic<long> connections{0}; // opened
    std::atomic<long> refused{0};     // closed by the service before the abuse got going
    std::atomic<long> requests{0};
    std::atomic<long> bytesSent{0};
    std::atomic<long> bytesRead{0};
    std::atomic<long> longestMs{0};   // the longest one connection has lasted so far

    void lasted(Clock::time_point since) {
        const long ms = long(std::chrono::duration<double, std::milli>(Clock::now() - since).count());
        long seen = longestMs.load();
        while (ms > seen && !longestMs.compare_exchange_weak(seen, ms)) {
        }
    }

    awaitable<tcp::socket> connect() {
        tcp::socket s(co_await asio::this_coro::executor);
        s.open(tcp::v4());
        // The port is picked at connect time, so churning connections do not run out of ports.
        s.set_option(asio::detail::socket_option::boolean<IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT>(true));
        s.bind({asio::ip::make_address(kAttackerAddress), 0});
        co_await s.async_connect(m_to, use_awaitable);
        ++connections;
        co_return s;
    }

private:
    asio::io_context m_io;
    tcp::endpoint m_to;
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
    std::mutex m_lock;
    std::condition_variable m_ready;
    int m_expected = 0, m_ramped = 0;
};

// Runs one connection's abuse until the service closes it, then the next; the loop counts as
// going once its first connection is open. (The abuse is a parameter, not a capture: the
// coroutine outlives the lambda that starts it.)
template <class Body>
awaitable<void> connectionLoop(Attacker& a, Body body) {
    bool first = true;
    while (!a.stopping()) {
        try {
            tcp::socket s = co_await a.connect();
            if (std::exchange(first, false))
                a.ramped();
            co_await body(a, s);
        } catch (const boost::system::system_error&) {
        }
    }
}
template <class Body>
std::function<awaitable<void>(Attacker&)> perConnection(Body body) {
    return [body](Attacker& a) { return connectionLoop(a, body); };
}

awaitable<void> send(Attacker& a, tcp::socket& s, const std::string& bytes) {
    co_await asio::async_write(s, asio::buffer(bytes), use_awaitable);
    a.bytesSent += long(bytes.size());
}

// Writes `chunk` for as long as the service keeps reading it.
awaitable<void> stream(Attacker& a, tcp::socket& s, const std::string& chunk, Clock::time_point since) {
    while (!a.stopping()) {
        co_await send(a, s, chunk);
        a.lasted(since);
    }
}

std::string header(const std::string& target, const std::string& extra) {
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token() +
           "\r\nContent-Type: application/json\r\n" + extra + "\r\n";
}

const std::string& junk() {
    static const std::string j(64 * 1024, 'x');
    return j;
}

void hugeLength(Attacker& a) {
    a.spawn(16, perConnection([](Attacker& a, tcp::socket& s) -> awaitable<void> {
        const auto t0 = Clock::now();
        co_await send(a, s, header("/v1/records/save", "Content-Length: 1099511627776\r\n"));
        ++a.requests;
        co_await stream(a, s, junk(), t0);
    }));
}

void endlessChunks(Attacker& a) {
    static const std::string chunk = "10000\r\n" + junk() + "\r\n";
    a.spawn(16, perConnection([](Attacker& a, tcp::socket& s) -> awaitable<void> {
        const auto t0 = Clock::now();
        co_await send(a, s, header("/v1/records/save", "Transfer-Encoding: chunked\r\n"));
        ++a.requests;
        co_await stream(a, s, chunk, t0);
    }));
}

// Many connections each dribbling a header a byte at a time: one byte per connection every
// 200 ms, never finishing.
void slowHeaders(Attacker& a) {
    a.spawn(5000, perConnection([](Attacker& a, tcp::socket& s) -> awaitable<void> {
        const auto t0 = Clock::now();
        const std::string head = header("/v1/records/save", "X-Padding: " + std::string(16 * 1024, 'p') + "\r\n");
        asio::steady_timer tick(s.get_executor());
        for (size_t i = 0; i < head.size() && !a.stopping(); ++i) {
            co_await send(a, s, head.substr(i, 1));
            a.lasted(t0);
            tick.expires_after(200ms);
            co_await tick.async_wait(use_awaitable);
        }
    }));
}

// Sends request after request on a keep-alive connection, and opens another when it drops.
template <class Next>
awaitable<void> requestLoop(Attacker& a, Next next) {
    bool first = true;
    while (!a.stopping()) {
        try {
            beast::tcp_stream s(co_await a.connect());
            beast::flat_buffer buffer;
            while (!a.stopping()) {
                const auto request = next();
                co_await http::async_write(s, request, use_awaitable);
                // The answer is read in full but not kept.
                http::response_parser<http::buffer_body> res;
                res.body_limit(boost::none);
                co_await http::async_read_header(s, buffer, res, use_awaitable);
                static thread_local char sink[256 * 1024];
                while (!res.is_done()) {
                    res.get().body().data = sink;
                    res.get().body().size = sizeof sink;
                    boost::system::error_code ec;
                    co_await http::async_read(s, buffer, res, asio::redirect_error(use_awaitable, ec));
                    if (ec && ec != http::error::need_buffer)
                        throw boost::system::system_error(ec);
                    a.bytesRead += long(sizeof sink - res.get().body().size);
                }
                ++a.requests;
                if (res.get().result_int() != 200)
                    ++a.refused;
                if (std::exchange(first, false))
                    a.ramped();
            }
        } catch (const boost::system::system_error&) {
        }
    }
}
template <class Next>
std::function<awaitable<void>(Attacker&)> perRequest(Next next) {
    return [next](Attacker& a) { return requestLoop(a, next); };
}

// Batch fetches of a hundred records of 600 KB each: answers of 60 MB, near the 64 MiB cap.
void largeBatches(Attacker& a) {
    const std::string tok = token();
    std::vector<std::string> names;
    HttpClient seed(a.to(), kAttackerAddress);
    const std::string bytes = QByteArray(450 * 1000, 'b').toBase64().toStdString();
    for (int i = 0; i < 100; ++i) {
        const std::string id = ownerId();
        if (seed.post("/v1/records/save", outboxBody(id, bytes), tok) != 200)
            qFatal("could not save a large record");
        names.push_back("outbox-" + id);
    }
    a.spawn(4, perRequest([tok, body = fetchBody(names)] { return postRequest("/v1/records/fetch", body, tok); }));
}

// Holds connections from one address up to the service's per-address cap, and keeps trying
// beyond it at full speed: every refused connection is opened again at once.
constexpr int kFloodCap = 5000;
void flood(Attacker& a) {
    a.spawn(kFloodCap + 1000, perConnection([](Attacker& a, tcp::socket& s) -> awaitable<void> {
        char byte;
        const auto t0 = Clock::now();
        boost::system::error_code ec;
        co_await s.async_read_some(asio::buffer(&byte, 1), asio::redirect_error(use_awaitable, ec));
        if (Clock::now() - t0 < 1s)
            ++a.refused;
    }));
}

// A room websocket that declares a 32 MiB frame and streams its payload.
void hugeFrames(Attacker& a) {
    static const std::string frameHead = [] {
        std::string h{char(0x82), char(0x80 | 127)};
        for (int shift = 56; shift >= 0; shift -= 8)
            h.push_back(char((uint64_t(32) << 20) >> shift));
        return h + std::string(4, char(0x5a)); // the mask key
    }();
    a.spawn(16, perConnection([](Attacker& a, tcp::socket& s) -> awaitable<void> {
        const auto t0 = Clock::now();
        websocket::stream<tcp::socket&> ws(s);
        co_await ws.async_handshake("127.0.0.1", "/v1/room/" + roomId() + "?me=inviter", use_awaitable);
        co_await send(a, s, frameHead);
        ++a.requests;
        co_await stream(a, s, junk(), t0);
    }));
}

// Invite mails as fast as the service answers, each from a fresh account token to a fresh
// recipient with a fresh code.
void mailSpam(Attacker& a) {
    a.spawn(8, perRequest([] {
        static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
        std::string code;
        for (int i = 0; i < 6; ++i)
            code += kAlphabet[QRandomGenerator::global()->bounded(32)];
        const std::string body = R"({"to":"p)" + ownerId().substr(0, 8) + R"(@example.org","name":"Sam","code":")" +
                                 code + R"(","lang":"en","beta":false})";
        return postRequest("/v1/invite", body, token());
    }));
}

// Room websockets from one address, each alone in a room of its own, as many as the descriptors
// allow; each is held (answering pings) for as long as the service keeps it, then opened again.
constexpr int kRoomFlood = 19950;
void roomFlood(Attacker& a) {
    a.spawn(kRoomFlood, perConnection([](Attacker& a, tcp::socket& s) -> awaitable<void> {
        const auto t0 = Clock::now();
        websocket::stream<tcp::socket&> ws(s);
        boost::system::error_code ec;
        co_await ws.async_handshake("127.0.0.1", "/v1/room/" + roomId() + "?me=inviter",
                                    asio::redirect_error(use_awaitable, ec));
        if (ec) {
            ++a.refused;
            co_return;
        }
        ++a.requests;
        beast::flat_buffer in;
        while (!ec) {
            co_await ws.async_read(in, asio::redirect_error(use_awaitable, ec));
            in.clear();
            a.lasted(t0);
        }
    }));
}

// One account with 64 subscriptions on its own record and 1,000 push channels, each reopened at
// once when closed, while four connections save that record back to back.
void pushChannels(Attacker& a) {
    const std::string tok = token(), id = ownerId();
    HttpClient seed(a.to(), kAttackerAddress);
    for (int i = 0; i < 64; ++i)
        if (seed.post("/v1/subscriptions", subscriptionBody("s" + std::to_string(i), id), tok) != 200)
            qFatal("could not subscribe");
    a.spawn(1000, perConnection([tok](Attacker& a, tcp::socket& s) -> awaitable<void> {
        const auto t0 = Clock::now();
        websocket::stream<tcp::socket&> ws(s);
        ws.set_option(websocket::stream_base::decorator(
            [tok](websocket::request_type& r) { r.set(http::field::authorization, "Bearer " + tok); }));
        co_await ws.async_handshake("127.0.0.1", "/v1/push", use_awaitable);
        beast::flat_buffer in;
        boost::system::error_code ec;
        while (!ec) {
            co_await ws.async_read(in, asio::redirect_error(use_awaitable, ec));
            a.bytesRead += long(in.size());
            in.clear();
            a.lasted(t0);
        }
    }));
    a.spawn(4, perRequest([tok, body = outboxBody(id)] { return postRequest("/v1/records/save", body, tok); }));
}

// Saves records metric-<next> of type Metric (ownerId and kind fields) until `n` are saved.
awaitable<void> seedMetrics(tcp::endpoint to, std::atomic<int>* next, int n, std::string tok) {
    beast::tcp_stream s(co_await asio::this_coro::executor);
    co_await s.async_connect(to, use_awaitable);
    beast::flat_buffer buffer;
    for (int i = (*next)++; i < n; i = (*next)++) {
        const std::string body = R"({"record":{"recordType":"Metric","recordName":"metric-)" + std::to_string(i) +
                                 R"(","fields":{"ownerId":{"type":"string","value":")" + ownerId() +
                                 R"("},"kind":{"type":"string","value":"step"}}}})";
        co_await http::async_write(s, postRequest("/v1/records/save", body, tok), use_awaitable);
        http::response<http::string_body> res;
        co_await http::async_read(s, buffer, res, use_awaitable);
        if (res.result_int() != 200)
            qFatal("could not seed a record: %s", res.body().c_str());
    }
}
void seedMetrics(const tcp::endpoint& to, int n) {
    asio::io_context io;
    std::atomic<int> next{0};
    for (int c = 0; c < 64; ++c)
        asio::co_spawn(io, seedMetrics(to, &next, n, token()), asio::detached);
    io.run();
}

// 16 connections querying 50,000 records for a value no record has, on a field without an index
// (the worst a query may cost).
void queryFlood(Attacker& a) {
    seedMetrics(a.to(), 50000);
    const std::string body = R"({"recordType":"Metric","filter":{"field":"kind","value":{"type":"string","value":"none"}}})";
    a.spawn(16, perRequest([body, tok = token()] { return postRequest("/v1/records/query", body, tok); }));
}

// Saves of 15.7M tiny values in a member no record has: 30 MiB each, eight at a time.
void manyValues(Attacker& a) {
    static const std::string body = [] {
        std::string b = R"({"record":{"recordType":"T","recordName":"t-1","fields":{}},"x":[)";
        for (int i = 0; i < 15'700'000; ++i)
            b += "0,";
        return b + "0]}";
    }();
    a.spawn(8, perRequest([tok = token()] { return postRequest("/v1/records/save", body, tok); }));
}

// Two clients each saving its own 20 MiB photo (27 MiB of Base64) back to back.
void largePhotos(Attacker& a) {
    static const std::string image = QByteArray(20 * 1024 * 1024 - 1024, 'j').toBase64().toStdString();
    for (int client = 0; client < 2; ++client) {
        const std::string id = ownerId();
        const std::string body = R"({"record":{"recordType":"Photo","recordName":"photo-)" + id +
                                 R"(","fields":{"ownerId":{"type":"string","value":")" + id +
                                 R"("},"image":{"type":"asset","value":")" + image + R"("}}}})";
        a.spawn(1, perRequest([body, tok = token()] { return postRequest("/v1/records/save", body, tok); }));
    }
}

// ---- the well-behaved couples -------------------------------------------------------------------

struct Samples {
    std::vector<double> save, fetch, ring, all;
    long failures = 0;
    void add(std::vector<double>& to, Clock::time_point since) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - since).count();
        to.push_back(ms);
        all.push_back(ms);
    }
};

using Ws = websocket::stream<beast::tcp_stream>;

// A room member; `reader` times out when nothing arrives for a while (a stalled service).
awaitable<void> open(Ws& ws, const tcp::endpoint& to, const std::string& target, bool reader) {
    beast::get_lowest_layer(ws).expires_after(kOpTimeout);
    co_await beast::get_lowest_layer(ws).async_connect(to, use_awaitable);
    co_await ws.async_handshake("127.0.0.1", target, use_awaitable);
    beast::get_lowest_layer(ws).expires_never();
    ws.set_option(websocket::stream_base::timeout{kOpTimeout, reader ? kOpTimeout : websocket::stream_base::none(), false});
}

awaitable<int> post(beast::tcp_stream& s, beast::flat_buffer& buffer, const std::string& target,
                    const std::string& body, const std::string& tok) {
    s.expires_after(kOpTimeout);
    co_await http::async_write(s, postRequest(target, body, tok), use_awaitable);
    http::response<http::string_body> res;
    co_await http::async_read(s, buffer, res, use_awaitable);
    co_return res.result_int();
}

// One couple: member A syncs (a fresh connection every tenth cycle, as after a dropped one),
// saves its outbox and fetches the partner's records, and rings B every third cycle.
awaitable<void> couple(tcp::endpoint to, int index, Clock::time_point until, Samples& out) {
    auto exec = co_await asio::this_coro::executor;
    const std::string tokA = token(), tokB = token(), idA = ownerId(), idB = ownerId(), room = roomId();
    const std::string fetch = fetchBody({"outbox-" + idB, "receipts-" + idB});
    asio::steady_timer pace(exec);
    pace.expires_after(kCycle * index / kCouples); // spread the couples over the cycle
    co_await pace.async_wait(use_awaitable);
    while (Clock::now() < until) {
        try {
            beast::flat_buffer buffer;
            std::optional<beast::tcp_stream> conn;
            const auto connect = [&]() -> awaitable<void> {
                conn.emplace(exec);
                conn->expires_after(kOpTimeout);
                co_await conn->async_connect(to, use_awaitable);
            };
            co_await connect();
            if (co_await post(*conn, buffer, "/v1/records/save", outboxBody(idB), tokB) != 200)
                throw std::runtime_error("setup");
            Ws a(exec), b(exec);
            co_await open(a, to, "/v1/room/" + room + "?me=inviter", false);
            co_await open(b, to, "/v1/room/" + room + "?me=joiner", true);
            beast::flat_buffer inB;
            std::string frame;
            while (frame != "here 2") {
                inB.clear();
                co_await b.async_read(inB, use_awaitable);
                frame = beast::buffers_to_string(inB.data());
            }
            for (int cycle = 0; Clock::now() < until; ++cycle) {
                const auto start = Clock::now();
                if (cycle % 10 == 9)
                    co_await connect();
                if (co_await post(*conn, buffer, "/v1/records/save", outboxBody(idA), tokA) != 200)
                    ++out.failures;
                out.add(out.save, start);
                const auto fetchStart = Clock::now();
                if (co_await post(*conn, buffer, "/v1/records/fetch", fetch, tokA) != 200)
                    ++out.failures;
                out.add(out.fetch, fetchStart);
                if (cycle % kRingEvery == 0) {
                    const auto ringStart = Clock::now();
                    co_await a.async_write(asio::buffer(std::string("ring")), use_awaitable);
                    do {
                        inB.clear();
                        co_await b.async_read(inB, use_awaitable);
                    } while (beast::buffers_to_string(inB.data()) != "ring");
                    out.add(out.ring, ringStart);
                }
                pace.expires_at(start + kCycle);
                co_await pace.async_wait(use_awaitable);
            }
            beast::get_lowest_layer(a).close();
            beast::get_lowest_layer(b).close();
        } catch (const std::exception&) {
            ++out.failures; // a timeout or a dropped connection: start the couple over
        }
    }
}

void BM_GoodClientUnderAbuse(benchmark::State& state) {
    raiseDescriptorLimit();
    const auto abuse = Abuse(state.range(0));
    state.SetLabel(kAbuseNames[abuse]);
    QStringList args;
    if (abuse == Flood)
        args << "--max-connections-per-address" << QString::number(kFloodCap);
    ServiceProcess service(args);
    for (auto _ : state) {
        Attacker attacker(service.endpoint());
        using Setup = void (*)(Attacker&);
        const Setup setups[] = {nullptr,    hugeLength, endlessChunks, slowHeaders,  largeBatches,
                                flood,      hugeFrames, mailSpam,      roomFlood,    pushChannels,
                                queryFlood, manyValues, largePhotos};
        if (setups[abuse]) {
            setups[abuse](attacker);
            attacker.run(2);
            if (!attacker.waitRamped(30s)) {
                state.SkipWithError("the abuse did not get going");
                break;
            }
        }
        const long conns0 = attacker.connections, requests0 = attacker.requests,
                   bytes0 = attacker.bytesSent + attacker.bytesRead;
        const CpuMeter meter(service);
        Samples samples;
        asio::io_context good;
        const auto until = Clock::now() + kMeasure;
        for (int i = 0; i < kCouples; ++i)
            asio::co_spawn(good, couple(service.endpoint(), i, until, samples), asio::detached);
        // The service as the window closes, before the couples hang up.
        double secs = 0, cpu = 0, rss = 0;
        bool died = false;
        long conns = 0, requests = 0, bytes = 0;
        asio::steady_timer end(good, until);
        end.async_wait([&](beast::error_code) {
            conns = attacker.connections - conns0;
            requests = attacker.requests - requests0;
            bytes = attacker.bytesSent + attacker.bytesRead - bytes0;
            secs = meter.seconds();
            cpu = meter.cpu();
            rss = service.rssMiB();
            died = !service.isRunning();
        });
        good.run();
        state.counters["p50_ms"] = percentile(samples.all, 50);
        state.counters["p99_ms"] = percentile(samples.all, 99);
        state.counters["save_p99_ms"] = percentile(samples.save, 99);
        state.counters["fetch_p99_ms"] = percentile(samples.fetch, 99);
        state.counters["ring_p99_ms"] = percentile(samples.ring, 99);
        state.counters["samples"] = double(samples.all.size());
        state.counters["failures"] = double(samples.failures);
        state.counters["service_cores"] = cpu / secs;
        state.counters["service_rss_MiB"] = rss;
        state.counters["service_died"] = died;
        state.counters["attack_conns/s"] = double(conns) / secs;
        state.counters["attack_reqs/s"] = double(requests) / secs;
        state.counters["attack_MiB/s"] = double(bytes) / secs / (1024.0 * 1024.0);
        if (attacker.refused > 0)
            state.counters["attack_refused"] = double(attacker.refused);
        if (attacker.longestMs > 0)
            state.counters["attack_longest_conn_s"] = double(attacker.longestMs) / 1000.0;
    }
}
BENCHMARK(BM_GoodClientUnderAbuse)
    ->ArgName("abuse")
    ->DenseRange(None, LargePhotos)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

} // namespace
