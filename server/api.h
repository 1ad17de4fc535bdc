#pragma once

#include "errors.h"
#include "mail.h"
#include "net/http.h"
#include "net/push_channels.h"
#include "settings.h"
#include "state.h"

#include <boost/asio/thread_pool.hpp>
#include <boost/json/monotonic_resource.hpp>

namespace vm::cloud {

// The HTTP endpoints (records, subscriptions, account, invite mail, test faults). Reads are
// answered from memory on the calling loop; writes complete on the writer thread; invite mails
// are handed to the mailer on the Qt thread.
class Api {
public:
    Api(const Settings& settings, State& state, PushHub& push, Mailer& mailer, asio::io_context& timers);

    void handle(HttpRequest r, Respond respond);

    static std::optional<std::string> accountOfToken(std::string_view token);
    static std::optional<std::string> accountOfHeader(std::string_view header);
    // The one door to a new account, for every request and channel that names one: a known
    // account passes at once; an unknown one is registered, durably, while its client address
    // may make one more new account this hour, else refused (429, code 7). `done` runs on `loop`
    // (when given; else where the registration completes).
    using Admitted = std::function<void(std::optional<Error>)>;
    void admitAccount(const std::string& account, const std::string& remote, asio::any_io_executor loop,
                      Admitted done);

private:
    struct Call {
        HttpRequest r;
        Respond respond;
    };
    using CallPtr = std::shared_ptr<Call>;

    // A request body's document lives in a buffer of the handling call while it is read.
    struct Body {
        unsigned char buffer[8192];
        json::monotonic_resource memory{buffer, sizeof buffer};
        std::optional<json::value> doc; // moved in whole: a move keeps its memory
    };

    void dispatch(const CallPtr& c);
    static void reply(const CallPtr& c, int status, std::string body, double retryAfter = 0);
    static void fail(const CallPtr& c, const Error& e);
    template <typename Then>
    void withAccount(const CallPtr& c, Then then);
    static bool jsonBody(const CallPtr& c, Body* body);

    void saveRecord(const CallPtr& c, bool createOnly);
    void parseAndSave(const CallPtr& c, bool createOnly, const std::string& who);
    // Whether one more account may be made from the address now; else the seconds to wait.
    std::optional<double> refuseNewAccount(const std::string& address);
    void fetchOne(const CallPtr& c, const std::string& name);
    void fetchMany(const CallPtr& c);
    void query(const CallPtr& c);
    void saveSubscription(const CallPtr& c);
    void listSubscriptions(const CallPtr& c);
    void invite(const CallPtr& c);
    void armFaults(const CallPtr& c);
    void notifySubscribers(const Record& record, bool created);

    const Settings& m_settings;
    State& m_state;
    PushHub& m_push;
    Mailer& m_mailer;
    asio::io_context& m_timers;

    // Armed test faults (only with --test-faults).
    std::mutex m_faultLock;
    int m_faultCount = 0;
    std::optional<Error> m_faultError;
    int m_stallMs = 0;

    // New accounts per client address in the current window: (window start, count).
    std::mutex m_newAccountsLock;
    std::unordered_map<std::string, std::pair<double, int>> m_newAccounts;

    // Large save bodies are parsed and rendered here rather than on a loop.
    boost::asio::thread_pool m_parsers{2};
};

inline constexpr int kMaxBatch = 100; // names one fetch asks for
inline constexpr int kMaxPage = 100;  // records one query answer holds

// Bodies up to this size are parsed on their loop (a few milliseconds at most).
inline constexpr size_t kParseOnLoopBytes = 1024 * 1024;

inline constexpr qsizetype kMaxFetchAnswerBytes = 64 * 1024 * 1024;

} // namespace vm::cloud
