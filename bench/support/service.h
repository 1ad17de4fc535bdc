#pragma once

// velmarin-cloud as a real process for the service benchmarks, and what their plain Beast
// clients share: descriptors, request bodies and a keep-alive HTTP client.

#include <benchmark/benchmark.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "cloud_process/cloud_process.h"

#include <QStringList>

#include <chrono>
#include <string>
#include <vector>

namespace vm::bench {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Raises this process's descriptor soft limit to its hard limit; the limit it has then.
long raiseDescriptorLimit();

// User plus system CPU seconds of a process so far, and its resident memory, from /proc.
double cpuSecondsOf(qint64 pid);
double rssMiBOf(qint64 pid);

// The service on 127.0.0.1, a free port and a fresh data folder, dying with this object.
// VELMARIN_CLOUD_BENCH_BINARY names another build of the service to compare against.
class ServiceProcess {
public:
    explicit ServiceProcess(const QStringList& extraArgs = {});

    unsigned short port() const { return m_cloud.port(); }
    tcp::endpoint endpoint() const { return {asio::ip::make_address("127.0.0.1"), port()}; }
    qint64 processId() const { return m_pid; }
    // From /proc: no Qt event loop runs here to reap it.
    bool isRunning() const;
    double cpuSeconds() const { return cpuSecondsOf(m_pid); }
    double rssMiB() const { return rssMiBOf(m_pid); }

private:
    test::CloudProcess m_cloud;
    qint64 m_pid = 0;
};

// A process's CPU over a stretch of wall time.
class CpuMeter {
public:
    explicit CpuMeter(const ServiceProcess& service) : CpuMeter(service.processId()) {}
    explicit CpuMeter(qint64 pid);
    double seconds() const; // wall time so far
    double cpu() const;     // CPU seconds so far
private:
    qint64 m_pid;
    double m_cpu0;
    std::chrono::steady_clock::time_point m_t0;
};

// Counters for `ops` operations over the meter's stretch: "<name>/s", service_cpu_us/op and
// service_cores (cores busy on average).
void rateCounters(benchmark::State& state, const std::string& name, double ops, const CpuMeter& meter);

std::string token();
std::string ownerId();
std::string roomId(); // 64 lowercase hex
// A sealed payload as the app sends it: 2.5 KB of Base64.
const std::string& payload();
std::string outboxBody(const std::string& ownerId, const std::string& bytes = payload());
std::string subscriptionBody(const std::string& subscriptionId, const std::string& ownerId);
std::string fetchBody(const std::vector<std::string>& recordNames);

// One keep-alive HTTP connection with blocking calls, optionally from another loopback address.
class HttpClient {
public:
    explicit HttpClient(const tcp::endpoint& to, const char* from = nullptr);
    // The status, or 0 when the connection failed.
    int post(const std::string& target, const std::string& body, const std::string& token);

private:
    asio::io_context m_io;
    tcp::socket m_socket;
    beast::flat_buffer m_buffer;
};

// An HTTP POST request as the app sends it.
http::request<http::string_body> postRequest(const std::string& target, const std::string& body,
                                             const std::string& token);

} // namespace vm::bench
