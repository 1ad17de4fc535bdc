// The application delegate on fakes in virtual time: launch, the two roads (paired or
// onboarding), layout, visibility, wake, pushes and the notification permission.

#include "app/app_delegate.h"
#include "app/tray.h"
#include "app/updates.h"
#include "mailbox/memory_mailbox.h"
#include "notch/notch_panel.h"
#include "platform/sleep_watcher.h"
#include "platform/virtual_clock.h"
#include "state/app_state.h"
#include "store/diagnostics.h"
#include "store/sealing.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QFile>
#include <QTemporaryDir>

namespace vm::test {
namespace {

NotchGeometry screen(double width) {
    NotchGeometry g;
    g.screenFrame = QRectF(0, 0, width, 1080);
    g.notchSize = QSizeF(180, 32);
    g.closedHeight = 32;
    return g;
}

struct RecordingEffect final : EmojiEffectSink {
    void play(qint64 count, const QList<SentEmoji>& emojis) override { played.append({count, emojis}); }
    QList<std::pair<qint64, QList<SentEmoji>>> played;
};

// One machine's app on fakes; `partner` is the other side of a pairing it may be given.
struct AppFixture {
    explicit AppFixture(std::shared_ptr<MemoryKeychain> keys = nullptr)
        : keychain(std::move(keys)),
          store(keychain ? LocalStore(Settings::inMemory(), keychain, QStringLiteral("Velmarin"))
                         : LocalStore(Settings::inMemory())),
          mailbox(clock),
          partnerMailbox(clock, mailbox.cloud()),
          partner(Settings::inMemory()) {
        Diagnostics::Options options;
        options.logsFolder = folder.filePath(QStringLiteral("logs"));
        options.clock = &clock;
        options.systemLog = [](const QString&) {};
        diagnostics = std::make_unique<Diagnostics>(options);
    }

    ~AppFixture() { app.reset(); }

    void pair() {
        const QString code = QStringLiteral("K7P2QX");
        (void)store.privateKey(); // both keys exist before the pairing is stored
        store.save(Pairing{store.myId(), partner.myId(), QStringLiteral("Ben"), code, Pairing::Role::inviter,
                           partner.privateKey().publicKey()},
                   QStringLiteral("pairing"));
    }

    // The partner publishes an outbox sealed with the pair key.
    void partnerPublishes(const Outbox& outbox) {
        const SymmetricKey key = pairKey(partner.privateKey(), store.privateKey().publicKey(), QStringLiteral("K7P2QX"));
        spawn(partnerMailbox.putOutbox(seal(outbox.toJson(), key), partner.myId()));
        clock.runDue();
    }

    AppDelegate& make() {
        AppDelegate::Services s(store);
        s.clock = &clock;
        s.diagnostics = diagnostics.get();
        s.notifications = &notifications;
        s.sleep = &sleep;
        s.effects = &effects;
        s.mailbox = [this]() -> Mailbox* { return mailboxAvailable ? &mailbox : nullptr; };
        s.makeState = [this](Mailbox& box) {
            AppState::Environment env(store, &box);
            env.photosFolder = folder.filePath(QStringLiteral("photos"));
            env.liveRoom = false;
            env.clock = &clock;
            env.diagnostics = diagnostics.get();
            return AppDelegate::MadeState::from(AppState::create(env));
        };
        s.geometry = [this] { return geometry; };
        s.makeNotchView = [this](AppState&, EmojiEffectSink&, const NotchGeometry&, QWidget* parent) {
            return new QWidget(parent);
        };
        s.retireNotchView = [this](QWidget*, AppState& state) {
            ++retired;
            state.setNotchOpen(false);
        };
        s.makeOnboarding = [this](const LocalStore&, Mailbox&, Notifications*, std::function<void()> done,
                                  std::function<void()> attention) {
            finishOnboarding = std::move(done);
            askForAttention = std::move(attention);
            return new QWidget;
        };
        s.askReminder = [this]() -> Task<bool> {
            ++reminders;
            co_return reminderAnswer;
        };
        s.openNotificationSettings = [this] { ++settingsOpened; };
        s.fetchDiagnostics = [this](QString owner) -> Task<std::optional<QString>> {
            if (owner != partner.myId())
                throw std::logic_error("the partner's log only");
            if (partnerLogFails)
                throw MailboxError(MailboxError::alreadyExists);
            co_return partnerLog;
        };
        s.fetchMetrics = [this](QString owner) -> Task<std::vector<Metric>> {
            if (owner == failMetricsOf)
                throw Error(QStringLiteral("vm.CloudError"), 4, QStringLiteral("offline"));
            co_return owner == partner.myId() ? partnerMetrics : myMetrics;
        };
        s.exportFolder = folder.filePath(QStringLiteral("export"));
        s.reveal = [this](QString path) -> Task<void> {
            revealed << path;
            co_return;
        };
        s.startHangWatchdog = [this] { ++watchdogs; };
        s.underTestHost = [this] { return testHost; };
        s.quit = [this] { ++quits; };
        app = std::make_unique<AppDelegate>(std::move(s));
        return *app;
    }

    AppDelegate& launch() {
        make().applicationDidFinishLaunching();
        clock.runDue();
        return *app;
    }

    QStringList texts() const {
        QStringList out;
        for (const QString& line : diagnostics->lines())
            out << line.section(QStringLiteral("] "), 1);
        return out;
    }
    int count(const QString& prefix) const {
        int n = 0;
        for (const QString& t : texts())
            n += t.startsWith(prefix);
        return n;
    }

    QTemporaryDir folder;
    VirtualClock clock;
    std::shared_ptr<MemoryKeychain> keychain;
    LocalStore store;
    MemoryMailbox mailbox;
    MemoryMailbox partnerMailbox;
    LocalStore partner;
    std::unique_ptr<Diagnostics> diagnostics;
    FakeNotifications notifications;
    SleepWatcher sleep;
    RecordingEffect effects;
    std::optional<NotchGeometry> geometry = screen(1920);
    bool mailboxAvailable = true;
    bool testHost = false;
    bool reminderAnswer = false;
    int reminders = 0, settingsOpened = 0, watchdogs = 0, quits = 0, retired = 0;
    QStringList revealed;
    std::optional<QString> partnerLog;
    bool partnerLogFails = false;
    std::vector<Metric> myMetrics, partnerMetrics;
    QString failMetricsOf;
    std::function<void()> finishOnboarding;
    std::function<void()> askForAttention;
    std::unique_ptr<AppDelegate> app;
};

QStringList menuTexts(Tray& tray) {
    QStringList texts;
    for (QAction* a : tray.menu()->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

TEST(AppLaunch, UnderATestHostNothingHappens) {
    AppFixture f;
    f.testHost = true;
    f.launch();
    EXPECT_TRUE(f.diagnostics->lines().isEmpty());
    EXPECT_FALSE(f.store.defaults().contains(QStringLiteral("myId")));
    EXPECT_EQ(f.app->onboardingWindow(), nullptr);
    EXPECT_EQ(f.watchdogs, 0);
    emit f.sleep.woke();
    EXPECT_TRUE(f.diagnostics->lines().isEmpty());
}

TEST(AppLaunch, FirstLaunchLogsTheLineMakesAnIdAndOpensOnboarding) {
    AppFixture f;
    AppDelegate& app = f.launch();
    ASSERT_FALSE(f.texts().isEmpty());
    EXPECT_EQ(f.texts().first(), app.launchLine());
    EXPECT_TRUE(app.launchLine().startsWith(QStringLiteral("launched Velmarin \u00b7 ")));
    EXPECT_TRUE(app.launchLine().endsWith(QStringLiteral(" \u00b7 no notch, pill 180\u00d732 \u00b7 checks every 60.0 seconds")))
        << app.launchLine().toStdString();
    EXPECT_TRUE(f.store.defaults().contains(QStringLiteral("myId")));
    EXPECT_EQ(f.watchdogs, 1);
    ASSERT_NE(app.onboardingWindow(), nullptr);
    EXPECT_EQ(app.onboardingWindow()->windowTitle(), QStringLiteral("Welcome to Velmarin"));
    EXPECT_TRUE(app.onboardingWindow()->isVisible());
    EXPECT_FALSE(app.menu().isPaired());
    EXPECT_EQ(app.panel(), nullptr);

    Tray tray(app, nullptr);
    EXPECT_EQ(menuTexts(tray), (QStringList{"Save Diagnostics", "-", "Quit Velmarin"}));
    EXPECT_EQ(tray.action(QStringLiteral("Quit Velmarin"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    // Closing the window before pairing ends the app.
    app.onboardingWindow()->close();
    EXPECT_EQ(f.quits, 1);
}

TEST(AppMenu, OnlyABuildWithAReleaseKeyOffersUpdates) {
    AppFixture f;
    AppDelegate& app = f.launch();
    for (bool key : {false, true}) {
        Updates::Options o;
        o.publicKey = key ? QByteArray(32, 'k') : QByteArray();
        o.clock = &f.clock;
        o.diagnostics = f.diagnostics.get();
        Updates updates(o);
        Tray tray(app, &updates);
        EXPECT_EQ(tray.action(QStringLiteral("Check for Updates\u2026")) != nullptr, key);
        EXPECT_EQ(menuTexts(tray).first(), key ? QStringLiteral("Check for Updates\u2026")
                                               : QStringLiteral("Save Diagnostics"));
    }
}

TEST(AppLaunch, NoScreenSaysSoAndMakesNoPanel) {
    AppFixture f;
    f.pair();
    f.geometry.reset();
    AppDelegate& app = f.launch();
    EXPECT_TRUE(app.launchLine().contains(QStringLiteral(" \u00b7 no screen \u00b7 ")));
    ASSERT_NE(app.state(), nullptr);
    EXPECT_EQ(app.panel(), nullptr);
    f.geometry = screen(1920);
    app.layoutNotch();
    ASSERT_NE(app.panel(), nullptr);
}

TEST(AppOnboarding, FinishingWithAPairingHandsOverWithoutQuitting) {
    AppFixture f;
    AppDelegate& app = f.launch();
    QPointer<QWidget> window = app.onboardingWindow();
    f.pair();
    f.finishOnboarding();
    f.clock.runDue();
    EXPECT_EQ(f.quits, 0);
    EXPECT_NE(app.state(), nullptr);
    EXPECT_EQ(app.onboardingWindow(), nullptr);
    EXPECT_TRUE(!window || !window->isVisible());
    ASSERT_NE(app.panel(), nullptr);
    EXPECT_TRUE(app.panel()->isVisible());
    EXPECT_TRUE(app.menu().isPaired());
}

TEST(AppOnboarding, FinishingWithoutAPairingEndsTheApp) {
    AppFixture f;
    f.launch();
    f.finishOnboarding();
    EXPECT_EQ(f.quits, 1);
    EXPECT_EQ(f.app->state(), nullptr);
}

TEST(AppPaired, LaunchWhileHiddenMakesThePanelButLeavesItOut) {
    AppFixture f;
    f.pair();
    f.store.setHiddenUntil(f.clock.now().adding(3600));
    AppDelegate& app = f.launch();
    ASSERT_NE(app.state(), nullptr);
    EXPECT_EQ(app.onboardingWindow(), nullptr);
    EXPECT_TRUE(app.menu().isHidden());
    ASSERT_NE(app.panel(), nullptr);
    EXPECT_FALSE(app.panel()->isVisible());

    Tray tray(app, nullptr);
    EXPECT_EQ(menuTexts(tray).first(), QStringLiteral("Show Velmarin"));
    tray.action(QStringLiteral("Show Velmarin"))->trigger();
    EXPECT_FALSE(app.menu().isHidden());
    EXPECT_TRUE(app.panel()->isVisible());
    EXPECT_EQ(menuTexts(tray),
              (QStringList{"Hide Velmarin", "-", "Save Diagnostics", "-", "Quit Velmarin"}));
    const QList<QAction*> hides = tray.menu()->actions().first()->menu()->actions();
    ASSERT_EQ(hides.size(), 3);
    EXPECT_EQ(hides[0]->text(), QStringLiteral("1 Hour"));
    hides[0]->trigger();
    EXPECT_FALSE(app.panel()->isVisible());

    // The hour passes: the couple state ends the hiding and the panel returns.
    f.clock.advance(3601);
    EXPECT_TRUE(app.panel()->isVisible());
    EXPECT_FALSE(app.menu().isHidden());
}

TEST(AppPaired, LayoutRebuildsTheViewOnlyForANewGeometry) {
    AppFixture f;
    f.pair();
    AppDelegate& app = f.launch();
    ASSERT_NE(app.panel(), nullptr);
    EXPECT_EQ(app.viewsBuilt(), 1);
    QPointer<QWidget> first = app.notchView();
    app.layoutNotch();
    app.layoutNotch();
    EXPECT_EQ(app.viewsBuilt(), 1);
    EXPECT_EQ(app.notchView(), first.data());

    // A new screen while the notch is open: a fresh view, and the old one's close is recorded.
    app.state()->notchOpened();
    EXPECT_TRUE(app.state()->isNotchOpen());
    f.geometry = screen(2560);
    app.layoutNotch();
    EXPECT_EQ(app.viewsBuilt(), 2);
    EXPECT_EQ(f.retired, 1);
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(app.state()->isNotchOpen());
    EXPECT_EQ(app.panel()->geometry().left(), 1280 - 344);
    EXPECT_EQ(app.panel()->geometry().top(), 0);

    // Hidden: moved and refilled, but stays out.
    app.state()->hide(f.clock.now().adding(600));
    f.geometry = screen(1920);
    app.layoutNotch();
    EXPECT_EQ(app.viewsBuilt(), 3);
    EXPECT_FALSE(app.panel()->isVisible());

    // No screen: nothing changes.
    f.geometry.reset();
    app.layoutNotch();
    EXPECT_EQ(app.viewsBuilt(), 3);
    EXPECT_EQ(app.panel()->geometry().left(), 960 - 344);
}

TEST(AppPaired, AKeyThatCannotBeReadWaitsForTheKeyringInsteadOfOnboarding) {
    auto keys = std::make_shared<MemoryKeychain>();
    AppFixture f(keys);
    f.pair(); // makes and keeps the key
    keys->failReadsWith = KeychainItem::Status::unreadable;
    AppDelegate& app = f.launch();
    EXPECT_EQ(app.onboardingWindow(), nullptr);
    EXPECT_EQ(app.state(), nullptr);
    EXPECT_TRUE(app.isWaitingForKey());
    EXPECT_EQ(f.count(QStringLiteral("couple state: this machine's keys can't be read right now")), 1);

    // Tries again after 5, 10, 20, 40, 60 and 60 s, saying it once.
    f.clock.advance(195);
    EXPECT_EQ(app.state(), nullptr);
    EXPECT_EQ(f.count(QStringLiteral("couple state: this machine's keys can't be read right now")), 1);

    keys->failReadsWith.reset();
    f.clock.advance(AppDelegate::keyRetryMax);
    ASSERT_NE(app.state(), nullptr);
    EXPECT_FALSE(app.isWaitingForKey());
    EXPECT_EQ(app.onboardingWindow(), nullptr);
    EXPECT_NE(app.panel(), nullptr);
    EXPECT_TRUE(f.texts().contains(QStringLiteral("couple state: the keyring answered")));
}

TEST(AppPaired, APushLogsClearsTheBadgeAndStartsOnePingSync) {
    AppFixture f;
    f.pair();
    AppDelegate& app = f.launch();
    f.clock.advance(1); // the launch sync
    const int fetches = f.mailbox.calls(MemoryMailbox::Op::fetchOutboxAndReceipts);
    app.setBadge(1);
    const QString id = QStringLiteral("fast-") + f.partner.myId();
    app.handlePing(id);
    f.clock.runDue();
    EXPECT_EQ(app.badge(), 0);
    EXPECT_TRUE(f.texts().contains(QStringLiteral("ping received (subscription ") + id + ")"));
    const Metric ping = f.diagnostics->pendingMetrics().last();
    EXPECT_EQ(ping.kind, Metric::Kind::ping);
    EXPECT_EQ(ping.name, QStringLiteral("ping"));
    EXPECT_EQ(ping.detail, id);
    EXPECT_EQ(ping.owner, f.store.myId());
    EXPECT_EQ(f.mailbox.calls(MemoryMailbox::Op::fetchOutboxAndReceipts), fetches + 1);
    EXPECT_GE(f.count(QStringLiteral("[ping] ")), 1);

    // An empty payload names no subscription.
    app.handlePing(QString());
    EXPECT_TRUE(f.texts().contains(QStringLiteral("ping received (subscription unknown)")));
}

TEST(AppPaired, EmojisFromAPushedSyncReachTheEffect) {
    AppFixture f;
    f.pair();
    AppDelegate& app = f.launch();
    f.clock.advance(1);
    Outbox outbox;
    outbox.emojisSent = 2;
    outbox.recentEmojis = QList<SentEmoji>{SentEmoji{QStringLiteral("🌷"), EmojiMode::notch, f.clock.now()},
                           SentEmoji{QStringLiteral("❤️"), EmojiMode::notch, f.clock.now()}};
    f.partnerPublishes(outbox);
    app.handlePing(QStringLiteral("outbox-") + f.partner.myId());
    f.clock.advance(0.5);
    ASSERT_EQ(f.effects.played.size(), 1);
    EXPECT_EQ(f.effects.played[0].first, 2);
}

TEST(AppPushes, APushWhileUnpairedIsLoggedButSyncsNothing) {
    AppFixture f;
    AppDelegate& app = f.launch();
    app.setBadge(3);
    app.handlePing(QStringLiteral("fast-X"));
    EXPECT_EQ(app.badge(), 0);
    EXPECT_TRUE(f.texts().contains(QStringLiteral("ping received (subscription fast-X)")));
    EXPECT_EQ(f.mailbox.calls(MemoryMailbox::Op::fetchOutboxAndReceipts), 0);
}

TEST(AppPushes, TheRegistrationIsLoggedByItsLastSixCharactersOnly) {
    AppFixture f;
    AppDelegate& app = f.launch();
    app.registeredForPings(QStringLiteral("00a1b2c3d4e5f6"));
    EXPECT_TRUE(f.texts().contains(QStringLiteral("registered for pings (token \u2026d4e5f6)")));
}

TEST(AppWake, WhileUnpairedItChecksWithoutReminderAndSyncsNothing) {
    AppFixture f;
    f.notifications.setAuthorization(Notifications::Authorization::denied);
    f.launch();
    emit f.sleep.woke();
    f.clock.runDue();
    EXPECT_TRUE(f.texts().contains(QStringLiteral("Mac woke")));
    EXPECT_TRUE(f.texts().contains(QStringLiteral("notifications: turned off")));
    EXPECT_EQ(f.reminders, 0);
    EXPECT_EQ(f.mailbox.calls(MemoryMailbox::Op::fetchOutboxAndReceipts), 0);
}

TEST(AppWake, WhilePairedItRequestsAWakeSync) {
    AppFixture f;
    f.pair();
    f.launch();
    f.clock.advance(1);
    emit f.sleep.woke();
    f.clock.runDue();
    EXPECT_GE(f.count(QStringLiteral("[wake] ")), 1);
}

TEST(AppNotifications, NeverAskedAsksForTheBadgeOnly) {
    for (bool grant : {true, false}) {
        AppFixture f;
        f.notifications.grantOnRequest = grant;
        f.pair();
        f.launch();
        f.clock.runDue();
        ASSERT_EQ(f.notifications.requests.size(), 1);
        const Notifications::Options asked = f.notifications.requests[0];
        EXPECT_TRUE(asked.badge && !asked.alert && !asked.sound);
        const QStringList t = f.texts();
        EXPECT_TRUE(t.contains(QStringLiteral("notifications: never asked")));
        EXPECT_TRUE(t.contains(grant ? QStringLiteral("notifications: asked, allowed")
                                     : QStringLiteral("notifications: asked, not allowed")));
        EXPECT_EQ(f.diagnostics->pendingMetrics().last().detail,
                  grant ? QStringLiteral("allowed when asked") : QStringLiteral("refused when asked"));
    }
}

TEST(AppNotifications, TheReminderShowsAtMostOnceADay) {
    AppFixture f;
    f.pair();
    f.notifications.setAuthorization(Notifications::Authorization::denied);
    f.launch();
    f.clock.runDue();
    EXPECT_EQ(f.reminders, 1);
    EXPECT_TRUE(f.texts().contains(QStringLiteral("notifications: reminded, later")));
    EXPECT_EQ(f.settingsOpened, 0);

    // A second launch within the day logs the status and shows nothing.
    f.app.reset();
    f.clock.advance(AppDelegate::reminderEvery - 1);
    f.launch();
    f.clock.runDue();
    EXPECT_EQ(f.reminders, 1);
    EXPECT_EQ(f.count(QStringLiteral("notifications: turned off")), 2);

    // A day later it shows again; choosing the first button opens our settings.
    f.app.reset();
    f.clock.advance(1);
    f.reminderAnswer = true;
    f.launch();
    f.clock.runDue();
    EXPECT_EQ(f.reminders, 2);
    EXPECT_EQ(f.settingsOpened, 1);
    EXPECT_TRUE(f.texts().contains(QStringLiteral("notifications: reminded, opened System Settings")));

    // A stored time in the future counts as recent.
    f.app.reset();
    f.store.defaults().setDate(QString::fromLatin1(AppDelegate::remindedAtKey), f.clock.now().adding(1e6));
    f.launch();
    f.clock.runDue();
    EXPECT_EQ(f.reminders, 2);
}

QString readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(AppExport, UnpairedWritesNothingButStillShowsTheFile) {
    AppFixture f;
    AppDelegate& app = f.launch();
    await(app.saveDiagnostics(), &f.clock);
    EXPECT_FALSE(QFile::exists(app.exportPath(QStringLiteral("metrics.csv"))));
    EXPECT_FALSE(QFile::exists(app.exportPath(QStringLiteral("partner.log"))));
    EXPECT_EQ(f.revealed, QStringList{app.exportPath(QStringLiteral("metrics.csv"))});
}

TEST(AppExport, WritesThePartnersLogAndBothSidesMetrics) {
    AppFixture f;
    f.pair();
    AppDelegate& app = f.launch();
    Metric mine(Metric::Kind::ping, QStringLiteral("ping"), 0);
    mine.at = Date{20};
    Metric theirs(Metric::Kind::hang, QStringLiteral("=cmd"), 300);
    theirs.at = Date{10};
    f.myMetrics = {mine};
    f.partnerMetrics = {theirs};
    f.partnerLog = QStringLiteral("their log\n");
    await(app.saveDiagnostics(), &f.clock);
    EXPECT_EQ(readFile(app.exportPath(QStringLiteral("partner.log"))), QStringLiteral("their log\n"));
    const QStringList lines = readFile(app.exportPath(QStringLiteral("metrics.csv"))).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("\"2001-01-01T00:00:10.000Z\",\"partner\",\"hang\",\"'=cmd\"")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("\"me\",\"ping\"")));
    EXPECT_EQ(f.revealed.size(), 1);

    // No log uploaded, then a failing fetch: the same stand-in text; a failed metric query
    // replaces the metrics with the failure line.
    for (bool fails : {false, true}) {
        f.partnerLog.reset();
        f.partnerLogFails = fails;
        f.failMetricsOf = f.partner.myId();
        await(app.exportDiagnostics(), &f.clock);
        EXPECT_EQ(readFile(app.exportPath(QStringLiteral("partner.log"))), QStringLiteral("(no log uploaded yet)"));
        EXPECT_TRUE(readFile(app.exportPath(QStringLiteral("metrics.csv")))
                        .startsWith(QStringLiteral("# export failed: vm.CloudError 4: offline (can this computer")));
    }
}

} // namespace
} // namespace vm::test
