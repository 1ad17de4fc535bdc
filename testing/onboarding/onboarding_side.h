#pragma once

// One machine in onboarding: an in-memory cloud account, settings, a fake notification centre,
// login item and invite mailer, all on one virtual clock. `Side` is the model's as its tests
// drive it; `OnboardingMachine` the one a window shows.

#include "kit/tickers.h"
#include "onboarding/model/invite_mail.h"
#include "onboarding/model/onboarding_model.h"
#include "platform/error.h"
#include "platform/login_item.h"
#include "platform/notifications.h"
#include "store/diagnostics.h"
#include "testing/mailbox/memory_mailbox.h"
#include "testing/platform/fake_notifications.h"
#include "testing/platform/virtual_clock.h"

#include <QList>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>

namespace vm::test {

class FakeLoginItem : public LoginItem {
public:
    bool isEnabled() const override { return enabled; }
    void setEnabled(bool on) override {
        ++calls;
        if (refuses)
            throw FileError(13, QStringLiteral("refused"));
        // A desktop that wants the user's approval first keeps the item off.
        enabled = on && !needsApproval;
    }
    bool enabled = false;
    bool refuses = false;
    bool needsApproval = false;
    int calls = 0;
};

class FakeMailer : public InviteMailer {
public:
    explicit FakeMailer(Clock& clock) : clock_(clock) {}
    Task<void> send(InviteMailRequest request) override {
        sent << request;
        if (delay > 0)
            co_await sleep(clock_, delay, Clock::Kind::Continuous);
        if (failure)
            std::rethrow_exception(failure);
    }
    QList<InviteMailRequest> sent;
    std::exception_ptr failure;
    double delay = 0;

private:
    Clock& clock_;
};

// A diagnostics log on the virtual clock, without a file.
inline Diagnostics::Options logOn(VirtualClock& clock) {
    Diagnostics::Options options;
    options.logsFolder = QString();
    options.clock = &clock;
    options.systemLog = [](const QString&) {};
    return options;
}

// The model's environment over a machine's fakes (either kind below): its account, notification
// centre, login item, mailer, log and clock; a finished onboarding counts in `finished`.
template <class Machine>
OnboardingModel::Environment fakeEnvironment(Machine& m, LocalStore store) {
    OnboardingModel::Environment env(std::move(store), &m.mailbox);
    env.onFinished = [&m] { ++m.finished; };
    env.notifications = &m.notifications;
    env.loginItem = &m.loginItem;
    env.mailer = &m.mailer;
    env.clock = &m.clock;
    env.diagnostics = &m.log;
    return env;
}

struct Side {
    Side(VirtualClock& clock, std::shared_ptr<MemoryCloud> cloud = {})
        : clock(clock), mailbox(clock, std::move(cloud)), store(Settings::inMemory()), log(logOn(clock)),
          mailer(clock) {}

    // Builds the model (again: a relaunch on the same store).
    OnboardingModel& make() {
        model.reset();
        OnboardingModel::Environment env = fakeEnvironment(*this, store);
        env.random = [this](quint32 upper) { return draws++ % upper; };
        env.openUrl = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        env.language = QStringLiteral("en");
        env.downloadPage = QStringLiteral("https://velmarin.app/download");
        model = std::make_unique<OnboardingModel>(std::move(env));
        return *model;
    }

    // Lets what is due run, without moving time.
    void settle() { clock.runDue(); }

    // Whether a log line ends with `text`.
    bool logged(const QString& text) const {
        for (const QString& line : log.lines())
            if (line.endsWith(text))
                return true;
        return false;
    }
    int linesContaining(const QString& text) const {
        int n = 0;
        for (const QString& line : log.lines())
            n += line.contains(text) ? 1 : 0;
        return n;
    }
    QList<Metric> stepMetrics() const {
        QList<Metric> out;
        for (const Metric& m : log.pendingMetrics())
            if (m.kind == Metric::Kind::step)
                out << m;
        return out;
    }

    VirtualClock& clock;
    MemoryMailbox mailbox;
    LocalStore store;
    Diagnostics log;
    FakeNotifications notifications;
    FakeLoginItem loginItem;
    FakeMailer mailer;
    QList<QUrl> opened;
    int finished = 0;
    quint32 draws = 0;
    std::unique_ptr<OnboardingModel> model;
};

// The model with its window's defaults (the system's random source unless given one, every link
// opening), its frames delivered by hand; the caller builds the view. `opensAtLogin`: the login
// item is on already.
struct OnboardingMachine {
    explicit OnboardingMachine(VirtualClock& clock, std::shared_ptr<MemoryCloud> cloud = {},
                               const QString& language = QStringLiteral("en"), bool opensAtLogin = false,
                               PairingService::RandomSource random = {})
        : clock(clock), mailbox(clock, std::move(cloud)), log(logOn(clock)), mailer(clock),
          ticker(clock, [] { return std::unique_ptr<FrameClock>(); }) {
        loginItem.enabled = opensAtLogin;
        OnboardingModel::Environment env = fakeEnvironment(*this, LocalStore(Settings::inMemory()));
        env.openUrl = [this](const QUrl& url) { return opener ? opener(url) : true; };
        env.language = language;
        env.random = std::move(random);
        model = std::make_unique<OnboardingModel>(std::move(env));
    }

    VirtualClock& clock;
    MemoryMailbox mailbox;
    Diagnostics log;
    FakeNotifications notifications;
    FakeLoginItem loginItem;
    FakeMailer mailer;
    FrameTicker ticker;
    std::unique_ptr<OnboardingModel> model;
    int finished = 0;
    std::function<bool(const QUrl&)> opener; // none: every link opens
};

} // namespace vm::test
