/*
 * Runs the cloud service as a child process for benchmarks, reads its CPU and memory use from
 * /proc, and builds the requests the clients send. ServiceProcess starts the service and keeps its
 * pid; CpuMeter takes that pid and measures against a baseline read at its construction. The body
 * builders paste ids into JSON text unescaped, so they need ids that hold no quotes or
 * backslashes, like those ownerId() makes.
 */
#include "support/service.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QUuid>

#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace vm::bench {

long raiseDescriptorLimit() {
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0)
        return 0;
    if (lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    // Read back, so the result is the limit in force even when setrlimit was refused.
    getrlimit(RLIMIT_NOFILE, &lim);
    return long(lim.rlim_cur);
}

namespace {
// Every bench client comes from loopback: thousands of accounts from one address are the load,
// not an abuse. (An environment setting, which a service from before it ignores.)
QStringList withManyAccounts(QStringList args) {
    // A value already in the environment wins. This runs while the constructor builds its options,
    // so before start(); the arguments pass through unchanged.
    if (!qEnvironmentVariableIsSet("VELMARIN_CLOUD_ACCOUNTS_PER_ADDRESS"))
        qputenv("VELMARIN_CLOUD_ACCOUNTS_PER_ADDRESS", "100000000");
    return args;
}
} // namespace

ServiceProcess::ServiceProcess(const QStringList& extraArgs)
    : m_cloud(test::CloudProcess::Options{QStringList{"--keepalive-ms", "10000"} + withManyAccounts(extraArgs), {}, 15000, true, 0,
                                          qEnvironmentVariable("VELMARIN_CLOUD_BENCH_BINARY")}) {
    if (!m_cloud.start())
        qFatal("%s", qPrintable(m_cloud.errorText()));
    m_pid = m_cloud.processId();
}

bool ServiceProcess::isRunning() const {
    std::ifstream f("/proc/" + std::to_string(m_pid) + "/stat");
    const std::string s((std::istreambuf_iterator<char>(f)), {});
    // The name in parentheses may itself hold a ')', so the last one is the anchor: in "12 (a) b)
    // S 1" the state letter S sits two characters after it. A zombie counts as stopped, and an
    // unreadable file gives false.
    const size_t end = s.rfind(')');
    return end != std::string::npos && end + 2 < s.size() && s[end + 2] != 'Z';
}

double cpuSecondsOf(qint64 pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    const std::string s((std::istreambuf_iterator<char>(f)), {});
    std::istringstream rest(s.substr(s.rfind(')') + 2));
    std::string skip;
    // Skips fields 3 to 13; fields 14 and 15 are user and system time in clock ticks. At 100 ticks
    // a second, 250 and 50 give 3.0 seconds.
    for (int i = 0; i < 11; ++i)
        rest >> skip;
    double user = 0, sys = 0;
    rest >> user >> sys;
    return (user + sys) / double(sysconf(_SC_CLK_TCK));
}

double rssMiBOf(qint64 pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // "VmRSS: 20480 kB" gives 20, as stod skips the blanks and stops at the unit. Without such a
    // line the result is 0.
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

CpuMeter::CpuMeter(qint64 pid) : m_pid(pid), m_cpu0(cpuSecondsOf(pid)), m_t0(std::chrono::steady_clock::now()) {}

double CpuMeter::seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_t0).count();
}

double CpuMeter::cpu() const { return cpuSecondsOf(m_pid) - m_cpu0; }

void rateCounters(benchmark::State& state, const std::string& name, double ops, const CpuMeter& meter) {
    // 10000 operations in 2 s of wall time and 1 s of CPU give 5000/s, 100 us/op and 0.5 cores.
    const double secs = meter.seconds(), cpu = meter.cpu();
    state.counters[name + "/s"] = ops / secs;
    state.counters["service_cpu_us/op"] = cpu / ops * 1e6;
    state.counters["service_cores"] = cpu / secs;
}

std::string token() {
    return QUuid::createUuid().toByteArray(QUuid::Id128).toStdString() + "tokentokentoken";
}

std::string ownerId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

std::string roomId() {
    return QCryptographicHash::hash(QUuid::createUuid().toByteArray(), QCryptographicHash::Sha256).toHex().toStdString();
}

const std::string& payload() {
    static const std::string p = QByteArray(1900, 's').toBase64().toStdString();
    return p;
}

std::string outboxBody(const std::string& id, const std::string& bytes) {
    return R"({"record":{"recordType":"Outbox","recordName":"outbox-)" + id +
           R"(","fields":{"ownerId":{"type":"string","value":")" + id + R"("},"payload":{"type":"bytes","value":")" +
           bytes + R"("}}}})";
}

std::string subscriptionBody(const std::string& subId, const std::string& id) {
    return R"({"subscription":{"subscriptionId":")" + subId +
           R"(","recordType":"Outbox","filter":{"field":"ownerId","value":{"type":"string","value":")" + id +
           R"("}}}})";
}

std::string fetchBody(const std::vector<std::string>& names) {
    std::string body = R"({"recordNames":[)";
    for (size_t i = 0; i < names.size(); ++i)
        body += (i ? ",\"" : "\"") + names[i] + '"';
    return body + "]}";
}

http::request<http::string_body> postRequest(const std::string& target, const std::string& body,
                                             const std::string& tok) {
    http::request<http::string_body> req{http::verb::post, target, 11};
    req.set(http::field::host, "127.0.0.1");
    if (!tok.empty())
        req.set(http::field::authorization, "Bearer " + tok);
    req.set(http::field::content_type, "application/json");
    req.body() = body;
    // Sets Content-Length from the body, so it must follow the assignment above.
    req.prepare_payload();
    return req;
}

HttpClient::HttpClient(const tcp::endpoint& to, const char* from) : m_socket(m_io) {
    beast::error_code ec;
    m_socket.open(tcp::v4(), ec);
    // Binding to port 0 lets the system pick the port while the source address is fixed; it has to
    // come before connect.
    if (from)
        m_socket.bind({asio::ip::make_address(from), 0}, ec);
    m_socket.connect(to, ec);
}

int HttpClient::post(const std::string& target, const std::string& body, const std::string& tok) {
    beast::error_code ec;
    http::write(m_socket, postRequest(target, body, tok), ec);
    http::response<http::string_body> res;
    if (!ec)
        http::read(m_socket, m_buffer, res, ec);
    return ec ? 0 : res.result_int();
}

} // namespace vm::bench
