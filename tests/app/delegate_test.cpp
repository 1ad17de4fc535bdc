// The application delegate on fakes in virtual time: launch, the two roads (paired or
// onboarding), layout, visibility, wake, pushes and the notification permission.

#include "app/app_delegate.h"
#include "app/metrics_csv.h"
#include "app/tray.h"
#include "app/updates.h"
#include "cloud_process/cloud_process.h"
#include "notch/notch_panel.h"
#include "platform/cloud_push.h"
#include "platform/sleep_watcher.h"
#include "state/app_state.h"
#include "store/diagnostics.h"
#include "store/sealing.h"
#include "support/run_task.h"
#include "testing/mailbox/memory_mailbox.h"
#include "testing/platform/fake_notifications.h"
#include "testing/platform/memory_keychain.h"
#include "testing/platform/virtual_clock.h"
#include "testing/state/couple.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QMenu>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace vm::test {
namespace {

// A screen of the given width whose notch area is always 180 by 32, the figures the launch line is
// checked for. Only the width varies between tests, so a second call with another width is enough
// to count as a new geometry and to move the panel's expected left edge.
NotchGeometry screen(double width) {
    NotchGeometry g;
    g.screenFrame = QRectF(0, 0, width, 1080);
    g.notchSize = QSizeF(180, 32);
    g.closedHeight = 32;
    return g;
}

// Stands in for the emoji animation: keeps each play() call as a pair of the running count and the
// emojis handed over, in call order, so a test can tell how often the effect ran and with what.
struct RecordingEffect final : EmojiEffectSink {
    void play(qint64 count, const QList<SentEmoji>& emojis) override { played.append({count, emojis}); }
    QList<std::pair<qint64, QList<SentEmoji>>> played;
};

// A keyring that answers a task a second (of virtual time) after it asks, as the Secret Service
// answers over the bus; what it holds is `keys`. Counts the synchronous reads, which would hold
// the main thread.
struct SlowKeychain final : Keychain {
    // Holds the clock by reference, so the clock must outlive it; the fixture declares its clock
    // first for that.
    SlowKeychain(Clock& c, std::shared_ptr<MemoryKeychain> k) : clock(c), keys(std::move(k)) {}
    // Answers at once but leaves a trace in `syncReads`; the launch test requires that count to
    // stay at 0 while the app starts and while it retries.
    KeychainItem read(const KeychainQuery& query) override {
        ++syncReads;
        return keys->read(query);
    }
    // The query is taken by value because the coroutine is suspended for a second before it uses
    // it, and a reference could dangle by then. The keys are looked up after the sleep, so a
    // failure set or lifted during that second already counts. Reads made one after another add
    // up: two keys take two seconds.
    Task<KeychainItem> readAsync(KeychainQuery query) override {
        co_await sleep(clock, 1);
        co_return keys->read(query);
    }
    // Writes are neither delayed nor counted; only reading is slow here.
    void write(const KeychainQuery& query, const QByteArray& data) override { keys->write(query, data); }
    Clock& clock;
    std::shared_ptr<MemoryKeychain> keys;
    int syncReads = 0;
};

// One machine's app on fakes; `partner` is the other side of a pairing it may be given.
struct AppFixture {
    // With `keys`, the keys live there (answering tasks a second late with `slowKeyring`);
    // otherwise in the settings.
    explicit AppFixture(std::shared_ptr<MemoryKeychain> keys = nullptr, bool slowKeyring = false)
        : keychain(std::move(keys)),
          slow(keychain && slowKeyring ? std::make_shared<SlowKeychain>(clock, keychain) : nullptr),
          store(keychain ? LocalStore(Settings::inMemory(),
                                      slow ? std::static_pointer_cast<Keychain>(slow) : keychain,
                                      QStringLiteral("Velmarin"))
                         : LocalStore(Settings::inMemory())),
          mailbox(clock),
          partnerMailbox(clock, mailbox.cloud()),
          partner(Settings::inMemory()), diagnostics(test::quietLog(folder, clock)) {}

    // The delegate holds pointers to the clock, the log and the notifications, and callbacks that
    // capture this fixture, so it has to go while all of them are still alive.
    ~AppFixture() { app.reset(); }

    // Puts the pairing straight into the store, past the onboarding. Called before launch() it
    // gives the paired road; called between launch() and finishOnboarding() it plays a pairing
    // made in the onboarding window.
    void pair() { test::storePairing(store, partner, QStringLiteral("Ben"), Pairing::Role::inviter); }

    // The partner publishes an outbox sealed with the pair key.
    void partnerPublishes(const Outbox& outbox) {
        // The pair key comes out the same from either side: here from the partner's private key
        // and this machine's public one, while the app uses its own private key and the partner's
        // public one. The code has to be the one the pairing was stored with, or the app could not
        // open the outbox.
        const SymmetricKey key = pairKey(partner.privateKey(), store.privateKey().publicKey(), test::pairingCode());
        spawn(partnerMailbox.putOutbox(seal(outbox.toJson(), key), partner.myId()));
        // Lets the spawned upload run at the current virtual time, so the record is in the shared
        // cloud when this returns and no time has passed for the app.
        clock.runDue();
    }

    // Builds the services and the delegate without launching, for tests that must attach a spy
    // before the launch starts. A second call constructs the new delegate before the old one is
    // destroyed, so the tests that relaunch reset `app` first.
    AppDelegate& make() {
        AppDelegate::Services s(store);
        s.clock = &clock;
        s.diagnostics = diagnostics.get();
        s.notifications = &notifications;
        s.sleep = &sleep;
        s.effects = &effects;
        s.readKeys = [this] { return store.readKeysAhead(); };
        // Null tells the delegate that there is no mailbox to work with yet, which is how an
        // unreadable key reaches it. Only a KeychainError is turned into null; any other exception
        // goes through.
        s.mailbox = [this]() -> Mailbox* {
            if (!mailboxAvailable)
                return nullptr;
            try {
                (void)store.accountToken(); // as the app's mailbox speaks as the install's account
            } catch (const KeychainError&) {
                return nullptr;
            }
            return &mailbox;
        };
        // The state shares the fixture's clock and log, so its timers run in virtual time and its
        // lines land among the delegate's. Photos go to the temporary folder, which vanishes with
        // the fixture, and the live room is off.
        s.makeState = [this](Mailbox& box) {
            AppState::Environment env(store, &box);
            env.photosFolder = folder.filePath(QStringLiteral("photos"));
            env.liveRoom = false;
            env.clock = &clock;
            env.diagnostics = diagnostics.get();
            return AppDelegate::MadeState::from(AppState::create(env));
        };
        // Asked anew at each layout, so a test changes the screen by assigning `geometry` and
        // calling layoutNotch(). An empty optional means there is no screen.
        s.geometry = [this] { return geometry; };
        // A bare widget is enough, since the tests look at when views are built and replaced, not
        // at what they draw. The parent it is given owns it.
        s.makeNotchView = [this](AppState&, EmojiEffectSink&, const NotchGeometry&, QWidget* parent) {
            return new QWidget(parent);
        };
        // Only counts and closes the notch in the state. It does not delete the widget, yet the
        // layout test expects the old view to be gone, so that part is the delegate's work.
        s.retireNotchView = [this](QWidget*, AppState& state) {
            ++retired;
            state.setNotchOpen(false);
        };
        // Keeps the two callbacks, so a test ends the onboarding by calling finishOnboarding()
        // instead of clicking through pages. The widget gets no title or parent here: the window
        // title the first-launch test reads is set by the delegate.
        s.makeOnboarding = [this](const LocalStore&, Mailbox&, Notifications*, std::function<void()> done,
                                  std::function<void()> attention) {
            finishOnboarding = std::move(done);
            askForAttention = std::move(attention);
            return new QWidget;
        };
        // Answers at once with `reminderAnswer`: true is the button that leads to the notification
        // settings, false is "later".
        s.askReminder = [this]() -> Task<bool> {
            ++reminders;
            co_return reminderAnswer;
        };
        s.openNotificationSettings = [this] { ++settingsOpened; };
        // Throws for any owner but the partner, so an export that asked for this machine's own log
        // would fail loudly. An empty result means the partner has uploaded no log, while
        // `partnerLogFails` makes the fetch itself fail; the export is expected to write the same
        // text for both.
        s.fetchDiagnostics = [this](QString owner) -> Task<std::optional<QString>> {
            if (owner != partner.myId())
                throw std::logic_error("the partner's log only");
            if (partnerLogFails)
                throw MailboxError(MailboxError::alreadyExists);
            co_return partnerLog;
        };
        // Each side's metrics are asked for separately, and `failMetricsOf` makes just one of the
        // two queries fail. The error's domain, code and text reappear in the exported file as
        // "vm.CloudError 4: offline".
        s.fetchMetrics = [this](QString owner) -> Task<std::vector<Metric>> {
            if (owner == failMetricsOf)
                throw Error(QStringLiteral("vm.CloudError"), 4, QStringLiteral("offline"));
            co_return owner == partner.myId() ? partnerMetrics : myMetrics;
        };
        s.exportFolder = diagnostics->logsFolder(); // as the app does: beside the app's own log
        // Notes the path and replies whether it could be shown; a false reply is what makes the
        // delegate tell the folder through `savedIn` instead.
        s.reveal = [this](QString path) -> Task<bool> {
            revealed << path;
            co_return revealShows;
        };
        s.savedIn = [this](QString folder) { toldFolders << folder; };
        s.startHangWatchdog = [this] { ++watchdogs; };
        s.underTestHost = [this] { return testHost; };
        // Quitting only adds to a counter, so the test goes on and can look at the state the app
        // would have ended in.
        s.quit = [this] { ++quits; };
        s.pauseAnimations = [this](bool p) { paused.push_back(p); };
        // Runs last, so a test finds every service filled in and can wrap one of them, and before
        // the services are moved into the delegate, after which changes to `s` would reach nobody.
        if (adjust)
            adjust(s);
        app = std::make_unique<AppDelegate>(std::move(s));
        return *app;
    }

    // Makes the app and runs what is due at the current moment, without moving the clock. Anything
    // behind a delay, such as a slow keyring's answer, still needs advance().
    AppDelegate& launch() {
        make().applicationDidFinishLaunching();
        clock.runDue();
        return *app;
    }

    // The log lines without their leading stamp: everything up to the first "] " is cut and the
    // rest kept whole. A line of the form "[stamp] [wake] text" becomes "[wake] text", which is
    // why tests can count the prefix "[wake] ".
    QStringList texts() const {
        QStringList out;
        for (const QString& line : diagnostics->lines())
            out << line.section(QStringLiteral("] "), 1);
        return out;
    }
    // Counts lines that begin with the prefix, so text further inside a line does not match.
    int count(const QString& prefix) const {
        int n = 0;
        for (const QString& t : texts())
            n += t.startsWith(prefix);
        return n;
    }

    // The members' order matters: each is built from ones above it (the slow keyring from the
    // clock and the keys, the store from the keyring, the log from the folder and the clock), and
    // `app`, which uses nearly all of them, comes last.
    QTemporaryDir folder;
    VirtualClock clock;
    // Null when the keys live in the settings; tests that make the keyring fail keep their own
    // pointer to the same object.
    std::shared_ptr<MemoryKeychain> keychain;
    std::shared_ptr<SlowKeychain> slow;
    LocalStore store;
    MemoryMailbox mailbox;
    // Works on the same cloud as `mailbox`, so what one side puts there the other can fetch.
    MemoryMailbox partnerMailbox;
    LocalStore partner;
    // Belongs to the fixture and not to the app, so its lines survive app.reset(); a count of 2
    // after a relaunch covers both launches.
    std::unique_ptr<Diagnostics> diagnostics;
    FakeNotifications notifications;
    SleepWatcher sleep;
    RecordingEffect effects;
    std::optional<NotchGeometry> geometry = screen(1920);
    bool mailboxAvailable = true;
    bool testHost = false;
    bool reminderAnswer = false;
    int reminders = 0, settingsOpened = 0, watchdogs = 0, quits = 0, retired = 0;
    std::vector<bool> paused;
    QStringList revealed;
    bool revealShows = true;
    QStringList toldFolders;
    std::optional<QString> partnerLog;
    bool partnerLogFails = false;
    std::vector<Metric> myMetrics, partnerMetrics;
    QString failMetricsOf;
    // Empty until the app has made the onboarding window; calling it earlier throws
    // std::bad_function_call.
    std::function<void()> finishOnboarding;
    std::function<void()> askForAttention;
    std::function<void(AppDelegate::Services&)> adjust; // the services changed before the app is made
    std::unique_ptr<AppDelegate> app;
};

// A file that is missing or can't be opened reads as an empty string, so a test that cares about
// the difference asks QFile::exists.
QString readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The items a person sees in the menu.
QStringList menuTexts(Tray& tray) {
    QStringList texts;
    for (QAction* a : tray.menu()->actions()) {
        // Separators are listed as "-" and hidden ones are skipped like hidden items, so comparing
        // the whole list also shows that no stray line is left where a group of items is hidden.
        if (a->isVisible())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    return texts;
}

// Opens the tray menu and chooses an item with the pointer, as a person does: `path` names the
// item and, for a submenu, the item in it. Returns once the menus have closed.
void choose(Tray& tray, const QStringList& path) {
    // The ASSERT macros in this helper return from the helper alone; the calling test records the
    // failure and carries on.
    QMenu* menu = tray.menu();
    // popup() returns at once and leaves the test to drive the menu; exec() would block here until
    // somebody had chosen.
    menu->popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    for (const QString& text : path) {
        // Looked up again for each name, because after a click on an item with a submenu the
        // topmost popup is the submenu, and the next name belongs there.
        QMenu* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(open, nullptr) << text.toStdString();
        QAction* item = nullptr;
        for (QAction* a : open->actions())
            item = !item && a->isVisible() && a->text() == text ? a : item;
        ASSERT_NE(item, nullptr) << text.toStdString();
        const QPoint at = open->actionGeometry(item).center();
        // Noted before the click, because the choice may rebuild the menu and delete the action.
        // It is null for a plain item, which ends the walk; the QPointers also turn null if the
        // menus themselves are deleted.
        const QPointer<QMenu> submenu = item->menu();
        const QPointer<QMenu> clicked = open;
        QTest::mouseMove(open, at);
        QTest::mouseClick(open, Qt::LeftButton, {}, at);
        // The menu is still handling the click as the event returns: deleting it in between
        // (whatever the choice changed) corrupts the heap inside the toolkit, where the
        // sanitizers don't look.
        ASSERT_FALSE(clicked.isNull()) << "the menu was deleted by its own click";
        // Without this wait the next round could still find the parent menu on top and search it
        // for the submenu's item.
        if (submenu)
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == submenu; }, 2000));
    }
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 2000));
}

// Under a test host the launch has to leave no trace: no log line, no stored identifier, no window
// and no watchdog.
TEST(AppLaunch, UnderATestHostNothingHappens) {
    AppFixture f;
    f.testHost = true;
    f.launch();
    EXPECT_TRUE(f.diagnostics->lines().isEmpty());
    EXPECT_FALSE(f.store.defaults().contains(QStringLiteral("myId")));
    EXPECT_EQ(f.app->onboardingWindow(), nullptr);
    EXPECT_EQ(f.watchdogs, 0);
    // A wake would normally be logged, so the log staying empty shows that the delegate ignores
    // the signal here as well.
    emit f.sleep.woke();
    EXPECT_TRUE(f.diagnostics->lines().isEmpty());
}

TEST(AppLaunch, FirstLaunchLogsTheLineMakesAnIdAndOpensOnboarding) {
    AppFixture f;
    AppDelegate& app = f.launch();
    ASSERT_FALSE(f.texts().isEmpty());
    // The launch line must come before anything else the app logs, so each run in the log begins
    // with it.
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

    // A null updater stands for a build without updates, so the menu has no update item; unpaired,
    // it offers nothing to hide either.
    Tray tray(app, nullptr);
    EXPECT_EQ(menuTexts(tray), (QStringList{"Save Diagnostics", "-", "Quit Velmarin"}));
    EXPECT_EQ(tray.action(QStringLiteral("Quit Velmarin"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    // Closing the window before pairing ends the app.
    app.onboardingWindow()->close();
    EXPECT_EQ(f.quits, 1);
}

// The launch's first window is readied a step per pass of the real event loop (so no pass does
// it all): the warm-up steps first, then the window made, then its preparing steps while it is
// still hidden, and only then shown. Brought forward meanwhile, it shows at once and the rest of
// its preparing is left out; a paired profile's notch comes after the warm-up alike.
TEST(AppLaunch, TheFirstWindowIsReadiedInPassesOfItsOwnBeforeItShows) {
    for (const char* road : {"onboarding", "brought forward while readied", "paired"}) {
        SCOPED_TRACE(road);
        AppFixture f;
        if (std::string(road) == "paired")
            f.pair();
        // The receiver of the connection below. It dies at the end of each round and takes the
        // connection with it; otherwise the dispatcher, which lives on, would keep calling a
        // lambda whose `passes` is gone.
        QObject context;
        int passes = 0;
        // The dispatcher emits aboutToBlock each time the loop has run out of work and is about to
        // wait, so counting it numbers the passes. Two steps with the same number ran without the
        // loop getting a rest between them.
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &context,
                         [&passes] { ++passes; });
        QStringList steps; // "what@pass"
        QPointer<QWidget> window;
        auto note = [&](const QString& what) { steps << QStringLiteral("%1@%2").arg(what).arg(passes); };
        f.adjust = [&](AppDelegate::Services& s) {
            s.warmUp = {[&] { note(QStringLiteral("fonts")); }, [&] { note(QStringLiteral("faces")); }};
            // The fixture's factory is copied out before the member is replaced, and the new
            // lambda captures that copy by value: the services are moved away before it runs, and
            // calling the member itself would recurse.
            auto make = s.makeOnboarding;
            s.makeOnboarding = [&, make](auto&&... args) {
                note(QStringLiteral("made"));
                return window = make(args...);
            };
            s.prepareWindow = [&](QWidget* w) {
                std::vector<std::function<void()>> prepare;
                for (const char* part : {"story", "whole"})
                    prepare.push_back([&, w, part] {
                        // A step that runs once the window is visible is noted as "story shown" or
                        // "whole shown", so it fails the comparison of the order below.
                        note(QString::fromLatin1(part) + (w->isVisible() ? QStringLiteral(" shown") : QString()));
                        // Bringing the app forward from inside the first preparing step is the
                        // hardest moment for it: the window must show now, and "whole", already
                        // queued behind it, must never run.
                        if (std::string(road) == "brought forward while readied")
                            f.app->bringForward();
                    });
                return prepare;
            };
            auto view = s.makeNotchView;
            s.makeNotchView = [&, view](auto&&... args) {
                note(QStringLiteral("notch"));
                return view(args...);
            };
        };
        AppDelegate& app = f.make();
        // The spy has to exist before the launch starts, or a signal sent early would be missed
        // and ready() would never hold.
        QSignalSpy launched(&app, &AppDelegate::launched);
        app.applicationDidFinishLaunching();
        f.clock.runDue();
        // Running the virtual clock must start none of the steps: they hang on passes of the real
        // event loop, not on time.
        EXPECT_TRUE(steps.isEmpty()) << steps.join(' ').toStdString();
        const bool paired = std::string(road) == "paired";
        // The real loop, which goes back to wait between its passes (processing events by hand
        // would not).
        auto ready = [&] { return launched.count() == 1 && (paired || (window && window->isVisible())); };
        // exec() blocks between passes as the application's own loop does, and it is this blocking
        // that the pass counter listens for.
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (ready())
                loop.quit();
        });
        // Polls each millisecond and also wakes the loop, so it leaves soon after the last step
        // and does not wait for the guard.
        check.start(1);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit); // a guard, should it never get there
        loop.exec();
        ASSERT_TRUE(ready()) << steps.join(' ').toStdString();
        QStringList order;
        // Starts below 0 so that a first step in pass 0 is accepted. After that each number must
        // be higher than the one before: "fonts@0", "faces@1" is fine, "fonts@1", "faces@1" is
        // not.
        int last = -1;
        for (const QString& step : steps) {
            order << step.section('@', 0, 0);
            const int pass = step.section('@', 1).toInt();
            EXPECT_GT(pass, last) << step.toStdString() << " shares a pass with the step before";
            last = pass;
        }
        if (paired)
            EXPECT_EQ(order, (QStringList{"fonts", "faces", "notch"}));
        else if (std::string(road) == "onboarding")
            EXPECT_EQ(order, (QStringList{"fonts", "faces", "made", "story", "whole"}));
        else
            EXPECT_EQ(order, (QStringList{"fonts", "faces", "made", "story"}));
        if (!paired) {
            EXPECT_EQ(app.onboardingWindow(), window.data());
            EXPECT_TRUE(window && window->isVisible());
        }
    }
}

TEST(AppMenu, OnlyABuildWithAReleaseKeyOffersUpdates) {
    AppFixture f;
    AppDelegate& app = f.launch();
    for (bool key : {false, true}) {
        Updates::Options o;
        // An empty key is what marks a build as unable to check for updates; the filled one only
        // has to be present, as nothing is verified here.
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
    // Having no screen must not hold back the couple state: it exists, and only the panel is
    // missing until a later layout finds a screen.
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
    // The pairing has to be stored before the finish callback runs: the delegate reads the store
    // then, and without a pairing the same callback ends the app, as the next test shows.
    f.pair();
    f.finishOnboarding();
    f.clock.runDue();
    EXPECT_EQ(f.quits, 0);
    EXPECT_NE(app.state(), nullptr);
    EXPECT_EQ(app.onboardingWindow(), nullptr);
    // The window may be deleted or merely hidden by now; the test accepts both, and the QPointer
    // makes asking possible in either case.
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
    // Stored before the launch, as a hiding chosen in an earlier run would be. The panel is still
    // built, so showing it later needs no new layout.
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
    // The choices live in a submenu of the "Hide Velmarin" item and not in the tray menu itself,
    // so menuTexts() does not list them.
    const QList<QAction*> hides = tray.action(QStringLiteral("Hide Velmarin"))->menu()->actions();
    ASSERT_EQ(hides.size(), 3);
    EXPECT_EQ(hides[0]->text(), QStringLiteral("1 Hour"));
    hides[0]->trigger();
    EXPECT_FALSE(app.panel()->isVisible());

    // The hour passes: the couple state ends the hiding and the panel returns.
    f.clock.advance(3601);
    EXPECT_TRUE(app.panel()->isVisible());
    EXPECT_FALSE(app.menu().isHidden());
}

TEST(AppMenu, EachHideChoiceInTheRealMenuHidesUploadsAndTheMenuOffersShow) {
    // The bounds are loose because the time left is measured after the clock has moved on: one
    // hour chosen, five seconds later, leaves 3595, above 3590. How far off tomorrow is depends on
    // the time of day, so there it need only lie ahead; 1e9 seconds is over thirty years, in
    // effect no end.
    const struct {
        const char* label;
        double atLeast; // seconds hidden, at least
    } cases[] = {{"1 Hour", 3590}, {"Until Tomorrow", 1}, {"Until I'm Back", 1e9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        AppFixture f;
        f.pair();
        AppDelegate& app = f.launch();
        // Lets the launch's own work settle first, so the uploads counted below are the ones the
        // choice causes.
        f.clock.advance(1);
        Tray tray(app, nullptr);
        const int uploads = f.mailbox.calls(MemoryMailbox::Op::putOutbox);

        // The choice changes the menu while the submenu is still handling the key.
        choose(tray, {QStringLiteral("Hide Velmarin"), QString::fromUtf8(c.label)});
        ASSERT_NE(app.panel(), nullptr);
        EXPECT_FALSE(app.panel()->isVisible());
        EXPECT_EQ(menuTexts(tray), (QStringList{"Show Velmarin", "-", "Save Diagnostics", "-", "Quit Velmarin"}));

        // The partner learns of it.
        f.clock.advance(5);
        EXPECT_GT(f.mailbox.calls(MemoryMailbox::Op::putOutbox), uploads);
        const OutboxAndReceipts records = await(f.partnerMailbox.fetchOutboxAndReceipts(f.store.myId()), &f.clock);
        ASSERT_TRUE(records.outbox.has_value());
        // Opens the upload as the partner would, with the partner's private key, so this checks
        // what really arrives and not what the app believes it sent.
        const SymmetricKey key = pairKey(f.partner.privateKey(), f.store.privateKey().publicKey(), test::pairingCode());
        const std::optional<Outbox> mine = Outbox::fromJson(openSealed(*records.outbox, key));
        ASSERT_TRUE(mine && mine->awayUntil);
        EXPECT_GE(mine->awayUntil->since(f.clock.now()), c.atLeast);

        // And back through the same menu.
        choose(tray, {QStringLiteral("Show Velmarin")});
        EXPECT_TRUE(app.panel()->isVisible());
        EXPECT_EQ(menuTexts(tray).first(), QStringLiteral("Hide Velmarin"));
    }
}

TEST(AppPaired, LayoutRebuildsTheViewOnlyForANewGeometry) {
    AppFixture f;
    f.pair();
    AppDelegate& app = f.launch();
    ASSERT_NE(app.panel(), nullptr);
    EXPECT_EQ(app.viewsBuilt(), 1);
    // A QPointer, because the test later has to see that this very widget was deleted and not just
    // replaced.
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
    // The left edge is half the screen's width less 344: 2560 / 2 - 344 = 936 here, and 616 once
    // the width is back to 1920.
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
    // A screen that goes away leaves the last view and place as they were, so the panel still sits
    // where the 1920 screen put it.
    EXPECT_EQ(app.viewsBuilt(), 3);
    EXPECT_EQ(app.panel()->geometry().left(), 960 - 344);
}

TEST(AppPaired, AKeyThatCannotBeReadWaitsForTheKeyringInsteadOfOnboarding) {
    auto keys = std::make_shared<MemoryKeychain>();
    AppFixture f(keys);
    f.pair(); // makes and keeps the key
    // Set only after pair(), which needs the key itself. The pairing is therefore stored while the
    // key can't be read, and that must not be taken for a machine that was never paired.
    keys->failReadsWith = KeychainItem::Status::unreadable;
    AppDelegate& app = f.launch();
    EXPECT_EQ(app.onboardingWindow(), nullptr);
    EXPECT_EQ(app.state(), nullptr);
    EXPECT_TRUE(app.isWaitingForKey());
    EXPECT_EQ(f.count(QStringLiteral("couple state: this machine's keys can't be read right now")), 1);

    // Tries again after 5, 10, 20, 40, 60 and 60 s, saying it once.
    f.clock.advance(195);
    // The waits add up to 5 + 10 + 20 + 40 + 60 + 60 = 195 seconds, so six retries have failed by
    // now, and still the log holds one line.
    EXPECT_EQ(app.state(), nullptr);
    EXPECT_EQ(f.count(QStringLiteral("couple state: this machine's keys can't be read right now")), 1);

    keys->failReadsWith.reset();
    // No wait between retries is longer than keyRetryMax, so advancing by that much is sure to
    // reach the next one, wherever in the cycle the clock stands.
    f.clock.advance(AppDelegate::keyRetryMax);
    ASSERT_NE(app.state(), nullptr);
    EXPECT_FALSE(app.isWaitingForKey());
    EXPECT_EQ(app.onboardingWindow(), nullptr);
    EXPECT_NE(app.panel(), nullptr);
    EXPECT_TRUE(f.texts().contains(QStringLiteral("couple state: the keyring answered")));
}

// The launch waits for the keyring without holding the main thread: nothing that needs a key
// (the couple state, the notch, the onboarding) comes before its answer, no read blocks, and a
// keyring that can't answer (locked, or no service on the bus) is waited for as before.
TEST(AppLaunch, TheKeysAreReadWithoutBlockingBeforeAnythingNeedsThem) {
    using Status = KeychainItem::Status;
    // `paired` and `failWith` set the scene; the last three say what must be there once the
    // keyring has replied: the couple state with its panel, the onboarding window, or the wait for
    // a key. In each case exactly one of them is true.
    const struct {
        const char* name;
        bool paired;
        std::optional<Status> failWith;
        bool couple, onboarding, waiting;
    } cases[] = {
        {"paired", true, std::nullopt, true, false, false},
        {"not paired yet", false, std::nullopt, false, true, false},
        {"paired, keyring locked", true, Status::unreadable, false, false, true},
        {"paired, no keyring service", true, Status::noService, false, false, true},
        {"not paired, keyring locked", false, Status::unreadable, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto keys = std::make_shared<MemoryKeychain>();
        AppFixture f(keys, true);
        (void)f.store.accountToken(); // an earlier launch made the account
        if (c.paired)
            f.pair();
        // Preparing the account and the pairing reads the keys synchronously, so the count starts
        // over here and covers the app alone.
        f.slow->syncReads = 0;
        keys->failReadsWith = c.failWith;
        AppDelegate& app = f.make();
        QSignalSpy launched(&app, &AppDelegate::launched);
        app.applicationDidFinishLaunching();
        f.clock.runDue();
        // The clock has not moved, so the first read is still under way and neither road may have
        // been taken, not even the onboarding.
        EXPECT_EQ(app.state(), nullptr);
        EXPECT_EQ(app.panel(), nullptr);
        EXPECT_EQ(app.onboardingWindow(), nullptr);
        EXPECT_EQ(launched.count(), 0);

        f.clock.advance(2); // one second a key
        EXPECT_EQ(app.state() != nullptr, c.couple);
        EXPECT_EQ(app.panel() != nullptr, c.couple);
        EXPECT_EQ(app.onboardingWindow() != nullptr, c.onboarding);
        EXPECT_EQ(app.isWaitingForKey(), c.waiting);
        // The launch counts as done even when the keyring refused; waiting for the key goes on
        // after it, and the later success must not announce a second launch.
        EXPECT_EQ(launched.count(), 1);
        EXPECT_EQ(f.count(QStringLiteral("couple state: this machine's keys can't be read right now")),
                  c.waiting ? 1 : 0);
        EXPECT_EQ(f.slow->syncReads, 0);

        // The keyring answers: the retry reads again, without blocking either.
        keys->failReadsWith.reset();
        // The first retry comes after keyRetryFirst, and its two reads take a second each, hence
        // the 2 on top.
        f.clock.advance(AppDelegate::keyRetryFirst + 2);
        EXPECT_EQ(app.state() != nullptr, c.paired);
        EXPECT_EQ(app.onboardingWindow() != nullptr, !c.paired);
        EXPECT_FALSE(app.isWaitingForKey());
        EXPECT_EQ(f.slow->syncReads, 0);
        EXPECT_EQ(launched.count(), 1);
    }
}

TEST(AppPaired, APushLogsClearsTheBadgeAndStartsOnePingSync) {
    AppFixture f;
    f.pair();
    AppDelegate& app = f.launch();
    f.clock.advance(1); // the launch sync
    const int fetches = f.mailbox.calls(MemoryMailbox::Op::fetchOutboxAndReceipts);
    // A badge has to be showing for its clearing to be seen.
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
    // Exactly one fetch more than before: the push starts a sync of its own, and the launch sync
    // was already counted above.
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
    // `emojisSent` is the partner's running count and not the length of the list; it is the number
    // the effect receives as its first argument.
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
    // The badge and the log line do not depend on a pairing; only the sync does, so the fetch
    // count stays at 0.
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
    // The token ends in "d4e5f6", and those six characters are all that may appear after the
    // ellipsis.
    EXPECT_TRUE(f.texts().contains(QStringLiteral("registered for pings (token \u2026d4e5f6)")));
}

TEST(AppPushes, AChannelThatIsRefusedOrFindsNoServiceIsAFailedRegistration) {
    CloudProcess::Options options;
    options.showLog = false;
    CloudProcess cloud(options);
    ASSERT_TRUE(cloud.start()) << cloud.errorText().toStdString();
    const struct {
        // A real service process and real sockets are used here, so results are awaited in real
        // time, while the channel's retry delays run on the virtual clock.
        const char* what;
        bool running;
        QString token;
        QString line;
    } cases[] = {
        {"a token the service refuses", true, QStringLiteral("not-a-token"),
         QStringLiteral("ping registration FAILED: VelmarinCloud 9: not authenticated")},
        {"no service", false, QString(64, QLatin1Char('a')),
         QStringLiteral("ping registration FAILED: VelmarinCloud 4: Connection refused")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Stopping is final, as nothing starts the service again, so the case without a service
        // has to come last in the table.
        if (!c.running)
            cloud.stop();
        AppFixture f;
        AppDelegate& app = f.launch();
        // Declared after the fixture, so it is destroyed before the clock it refers to.
        CloudPushChannel channel(QUrl(cloud.httpBase()), c.token, f.clock);
        app.listen(channel, c.token);
        channel.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.count(QStringLiteral("ping registration FAILED: ")) > 0; }, 10000));
        EXPECT_TRUE(f.texts().contains(c.line)) << f.texts().join("\n").toStdString();
        // The channel's next attempts fail the same way and add nothing.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // The delay grows with each failure. Advancing by it starts the next attempt, and a
            // longer pending delay is the sign that this attempt has failed too and another is
            // scheduled; waiting for a log line would not work, since none is added.
            const double delay = channel.pendingRetryDelay();
            ASSERT_GT(delay, 0);
            f.clock.advance(delay);
            ASSERT_TRUE(QTest::qWaitFor([&] { return channel.pendingRetryDelay() > delay; }, 10000));
        }
        EXPECT_EQ(f.count(QStringLiteral("ping registration FAILED: ")), 1);
        EXPECT_EQ(f.count(QStringLiteral("registered for pings")), 0);
    }
}

TEST(AppWake, WhileUnpairedItChecksWithoutReminderAndSyncsNothing) {
    AppFixture f;
    // Denied is the status that brings the reminder for a paired user; unpaired, it is only logged
    // and `reminders` stays at 0.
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
    // Lets the launch sync finish, so the wake asks for a sync of its own instead of meeting one
    // still running.
    f.clock.advance(1);
    emit f.sleep.woke();
    f.clock.runDue();
    EXPECT_GE(f.count(QStringLiteral("[wake] ")), 1);
}

// Nobody in front of the screen (locked, blank, idle): animations pause, but the checks keep the
// boost's pace and then the poll interval, as the log says.
TEST(AppScreen, WithTheScreenAwayTheChecksKeepTheirPaceAndTheLogSaysSo) {
    AppFixture f;
    f.pair();
    AppDelegate& app = f.make();
    app.applicationDidFinishLaunching();
    f.clock.runDue();
    f.clock.advance(3);
    // value(0) gives an empty string when no line matches, so a missing line fails the check and
    // does not index an empty list.
    EXPECT_TRUE(f.texts().filter(QStringLiteral("started: ")).value(0).contains(
        QStringLiteral("checks every 2.0 seconds for a while, then every 60.0 seconds when idle")));

    app.setScreenWatched(false);
    EXPECT_TRUE(f.texts().contains(QStringLiteral("screen: nobody watching, animations paused")));
    const int before = f.mailbox.calls(MemoryMailbox::Op::fetchOutboxAndReceipts);
    f.clock.advance(60);
    const int during = f.mailbox.calls(MemoryMailbox::Op::fetchOutboxAndReceipts) - before;
    // A check every 2 seconds makes 30 in a minute; one either way is allowed for where the
    // minute's ends fall between two checks.
    EXPECT_GE(during, 29); // every 2 s
    EXPECT_LE(during, 31);
    EXPECT_EQ(f.texts().filter(QStringLiteral("checks now every")).size(), 0);

    // Once the boost is over, the idle interval, said once.
    f.clock.advance(600);
    EXPECT_EQ(f.texts().filter(QStringLiteral("checks now every")),
              QStringList{QStringLiteral("checks now every 60.0 seconds (idle)")});
    app.setScreenWatched(true);
    EXPECT_TRUE(f.texts().contains(QStringLiteral("screen: watched again, animations resumed")));
    // One pause and one resume, in that order: the slower pace in between must not touch the
    // animations.
    EXPECT_EQ(f.paused, (std::vector<bool>{true, false}));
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
        // Only the badge is asked for; an alert or a sound in the request would make the question
        // bigger than what the app uses here.
        EXPECT_TRUE(asked.badge && !asked.alert && !asked.sound);
        const QStringList t = f.texts();
        EXPECT_TRUE(t.contains(QStringLiteral("notifications: never asked")));
        EXPECT_TRUE(t.contains(grant ? QStringLiteral("notifications: asked, allowed")
                                     : QStringLiteral("notifications: asked, not allowed")));
        EXPECT_EQ(f.diagnostics->pendingMetrics().last().detail,
                  grant ? QStringLiteral("allowed when asked") : QStringLiteral("refused when asked"));
    }
}

// Escape or a closed question is "not now": logged as a dismissal, and asked again at the
// reminder's pace, not at every wake and launch.
TEST(AppNotifications, ADismissedQuestionIsAskedAgainOnlyADayLater) {
    AppFixture f;
    // A dismissal is neither a grant nor a refusal: it leaves the question open, so the app has to
    // remember when it asked.
    f.notifications.dismissOnRequest = true;
    f.pair();
    f.launch();
    f.clock.runDue();
    ASSERT_EQ(f.notifications.requests.size(), 1);
    EXPECT_TRUE(f.texts().contains(QStringLiteral("notifications: asked, dismissed")));
    EXPECT_FALSE(f.texts().contains(QStringLiteral("notifications: asked, not allowed")));
    EXPECT_EQ(f.diagnostics->pendingMetrics().last().detail, QStringLiteral("dismissed when asked"));

    // A wake and a second launch within the day ask nothing.
    f.clock.advance(3600);
    emit f.sleep.woke();
    f.clock.runDue();
    // Ends the first run; the store keeps the time of the question, so the next launch can know
    // about it.
    f.app.reset();
    // With the 3600 seconds already passed this makes reminderEvery - 2, just short of a full day;
    // the 2 seconds added further down complete it exactly.
    f.clock.advance(AppDelegate::reminderEvery - 3602);
    f.launch();
    f.clock.runDue();
    EXPECT_EQ(f.notifications.requests.size(), 1);
    // One line from the wake and one from the second launch: both looked, and both held back.
    EXPECT_EQ(f.count(QStringLiteral("notifications: dismissed when last asked")), 2);

    // A day after the dismissal, the next wake asks again; this time the answer is kept.
    f.clock.advance(2);
    f.notifications.dismissOnRequest = false;
    emit f.sleep.woke();
    f.clock.runDue();
    EXPECT_EQ(f.notifications.requests.size(), 2);
    EXPECT_TRUE(f.texts().contains(QStringLiteral("notifications: asked, allowed")));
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
    // One second short of the interval. The single second added before the third launch makes it
    // exactly reminderEvery, which already counts as a day later.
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
    // About eleven and a half days ahead, as after a clock that was set back. Counting it as
    // recent means no reminder now, so `reminders` stays at 2.
    f.store.defaults().setDate(QString::fromLatin1(AppDelegate::remindedAtKey), f.clock.now().adding(1e6));
    f.launch();
    f.clock.runDue();
    EXPECT_EQ(f.reminders, 2);
}


TEST(AppExport, UnpairedWritesNothingButStillShowsTheFile) {
    AppFixture f;
    AppDelegate& app = f.launch();
    await(app.saveDiagnostics(), &f.clock);
    EXPECT_FALSE(QFile::exists(app.exportPath(QStringLiteral("metrics.csv"))));
    EXPECT_FALSE(QFile::exists(app.exportPath(QStringLiteral("partner.log"))));
    // The path is revealed although no such file was written, so the person still gets an answer
    // to their click.
    EXPECT_EQ(f.revealed, QStringList{app.exportPath(QStringLiteral("metrics.csv"))});
    EXPECT_TRUE(f.toldFolders.isEmpty());
}

TEST(AppExport, SaveDiagnosticsInTheRealMenuWritesBesideTheLogAndSaysWhereWithoutAFileManager) {
    AppFixture f;
    f.pair();
    AppDelegate& app = f.launch();
    f.revealShows = false; // no file manager and no opener
    Tray tray(app, nullptr);
    choose(tray, {QStringLiteral("Save Diagnostics")});
    // The click starts the export as a task of the app and gives the test nothing to await, so it
    // watches for the export's last step, the telling of the folder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.toldFolders.isEmpty(); }, 5000));
    const QString logs = QDir(f.diagnostics->logsFolder()).absolutePath();
    EXPECT_EQ(f.toldFolders, QStringList{logs});
    EXPECT_EQ(f.revealed, QStringList{QDir(logs).filePath(QStringLiteral("metrics.csv"))});

    // Nothing in the cloud: each file says why it holds no data.
    const QString partnerLog = readFile(QDir(logs).filePath(QStringLiteral("partner.log")));
    EXPECT_TRUE(partnerLog.startsWith(QStringLiteral("(no log uploaded yet)\n"))) << partnerLog.toStdString();
    EXPECT_TRUE(partnerLog.contains(QStringLiteral("their logs folder")));
    const QStringList metrics = readFile(QDir(logs).filePath(QStringLiteral("metrics.csv"))).split(QLatin1Char('\n'));
    // Three parts for two lines: the header, the line saying why there is no data, and the empty
    // piece after the final line break.
    ASSERT_EQ(metrics.size(), 3);
    EXPECT_EQ(metrics[0], QString::fromLatin1(metricsHeader));
    EXPECT_TRUE(metrics[1].startsWith(QStringLiteral("# no measurements in Velmarin's cloud from either side")));
}

TEST(AppExport, WritesThePartnersLogAndBothSidesMetrics) {
    AppFixture f;
    f.pair();
    AppDelegate& app = f.launch();
    Metric mine(Metric::Kind::ping, QStringLiteral("ping"), 0);
    mine.at = Date{20};
    // A name that begins with "=" would be taken for a formula by a spreadsheet; the export is
    // expected to put an apostrophe before it, as in "'=cmd".
    Metric theirs(Metric::Kind::hang, QStringLiteral("=cmd"), 300);
    theirs.at = Date{10};
    f.myMetrics = {mine};
    f.partnerMetrics = {theirs};
    f.partnerLog = QStringLiteral("their log\n");
    await(app.saveDiagnostics(), &f.clock);
    EXPECT_EQ(readFile(app.exportPath(QStringLiteral("partner.log"))), QStringLiteral("their log\n"));
    const QStringList lines = readFile(app.exportPath(QStringLiteral("metrics.csv"))).split(QLatin1Char('\n'));
    // The header, one row for each side and the empty piece after the last line break.
    ASSERT_EQ(lines.size(), 4);
    // Date counts seconds from the start of 2001, so Date{10} is written as ten seconds past
    // midnight; this earlier row stands above the one of Date{20}.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("\"2001-01-01T00:00:10.000Z\",\"partner\",\"hang\",\"'=cmd\"")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("\"me\",\"ping\"")));
    EXPECT_EQ(f.revealed.size(), 1);

    // No log uploaded, then a failing fetch: the same stand-in text; a failed metric query
    // replaces the metrics with the failure line.
    for (bool fails : {false, true}) {
        f.partnerLog.reset();
        f.partnerLogFails = fails;
        // Only the partner's query fails while this machine's metrics are still there, yet the
        // file must begin with the failure line: half a result is not passed off as a whole one.
        f.failMetricsOf = f.partner.myId();
        await(app.exportDiagnostics(), &f.clock);
        // The export above left "their log" in this file, so finding the other text at its start
        // shows that the file is written anew and not kept or added to.
        EXPECT_TRUE(readFile(app.exportPath(QStringLiteral("partner.log"))).startsWith(QStringLiteral("(no log uploaded yet)\n")));
        EXPECT_TRUE(readFile(app.exportPath(QStringLiteral("metrics.csv")))
                        .startsWith(QStringLiteral("# export failed: vm.CloudError 4: offline (can this computer")));
    }
}

} // namespace
} // namespace vm::test
