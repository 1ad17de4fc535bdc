#include "app/velmarin_app.h"

#include "app/app_delegate.h"
#include "app/commands.h"
#include "app/handover.h"
#include "app/emoji_effect.h"
#include "app/local_cloud.h"
#include "app/tray.h"
#include "app/updates.h"
#include "app/views.h"
#include "mailbox/cloud_store.h"
#include "model/constants.h"
#include "notch/notch_panel.h"
#include "kit/fonts.h"
#include "kit/perf_monitor.h"
#include "kit/question.h"
#include "kit/tickers.h"
#include "platform/clock.h"
#include "platform/cloud_push.h"
#include "platform/desktop_notifications.h"
#include "platform/file_reveal.h"
#include "platform/instance_lock.h"
#include "platform/quit_signals.h"
#include "platform/screen_presence.h"
#include "platform/sleep_watcher.h"
#include "platform/translations.h"
#include "state/app_state.h"
#include "store/diagnostics.h"
#include "velmarin/BuildConfig.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTextStream>
#include <QThreadPool>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

namespace vm {

namespace {

// Shows a message box without blocking the main thread; true when `yes` was chosen.
Task<bool> ask(QString title, QString text, QString info, QString yes, QString no) {
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Information, title, text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(info);
    QPushButton* first = box->addButton(yes, QMessageBox::AcceptRole);
    box->addButton(no, QMessageBox::RejectRole);
    box->setDefaultButton(first);
    QPointer<QAbstractButton> chosen;
    QObject::connect(box, &QMessageBox::buttonClicked, box, [&chosen](QAbstractButton* b) { chosen = b; });
    box->open();
    box->raise();
    box->activateWindow();
    co_await nextSignal(static_cast<QDialog*>(box.data()), &QDialog::finished);
    co_return chosen && chosen == first;
}

// The desktop switched virtual desktops (_NET_CURRENT_DESKTOP on the root window).
class DesktopWatcher final : public QAbstractNativeEventFilter {
public:
    explicit DesktopWatcher(std::function<void()> changed) : changed_(std::move(changed)) {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11)
            return;
        connection_ = x11->connection();
        const char name[] = "_NET_CURRENT_DESKTOP";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr);
        if (!atom)
            return;
        atom_ = atom->atom;
        free(atom);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        root_ = screen->root;
        xcb_get_window_attributes_reply_t* attrs =
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, root_), nullptr);
        // Keep what the toolkit already listens to on the root window.
        const uint32_t mask = (attrs ? attrs->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
        free(attrs);
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        qApp->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (notify->window == root_ && notify->atom == atom_)
                changed_();
        }
        return false;
    }

private:
    std::function<void()> changed_;
    xcb_connection_t* connection_ = nullptr;
    xcb_atom_t atom_ = 0;
    xcb_window_t root_ = 0;
};

// Says where the diagnostics went when no file manager could show them; never blocks.
void tellSavedIn(const QString& folder) {
    auto* box = new QMessageBox(QMessageBox::Information, QObject::tr("Velmarin"), QObject::tr("Diagnostics saved"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("diagnosticsSaved"));
    box->setInformativeText(QObject::tr("The files are in %1, next to Velmarin's own log.").arg(folder));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->open();
    box->raise();
    box->activateWindow();
}

// Test hooks, only when VELMARIN_TEST_HOOKS is set: lines on standard input drive the app
// ("quit" and "save" choose the menu's quit and save items; "panel" prints where the notch panel
// is; "menu" the menu's items; "windows" the named top-level windows on screen; "set KEY VALUE"
// stores a text setting; "env NAME VALUE" sets a variable of the processes the app starts).
void installTestHooks(AppDelegate& app, Tray& tray) {
    if (!qEnvironmentVariableIsSet("VELMARIN_TEST_HOOKS"))
        return;
    auto* notifier = new QSocketNotifier(0, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app, &tray, notifier] {
        char buffer[256];
        const ssize_t n = ::read(0, buffer, sizeof buffer - 1);
        if (n <= 0) {
            notifier->setEnabled(false);
            return;
        }
        const QStringList lines = QString::fromUtf8(buffer, int(n)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            if (line == QLatin1String("quit") || line == QLatin1String("save")) {
                const QString item = line == QLatin1String("quit") ? QObject::tr("Quit Velmarin")
                                                                  : QObject::tr("Save Diagnostics");
                if (QAction* action = tray.action(item))
                    action->trigger();
            } else if (line.startsWith(QLatin1String("env "))) {
                // "env NAME VALUE": what processes this one starts will find.
                qputenv(qPrintable(line.section(QLatin1Char(' '), 1, 1)), line.section(QLatin1Char(' '), 2).toLocal8Bit());
            } else if (line.startsWith(QLatin1String("set "))) {
                // "set KEY VALUE": a setting changed as any control changes one.
                const QString key = line.section(QLatin1Char(' '), 1, 1);
                Settings::standard().setString(key, line.section(QLatin1Char(' '), 2));
                std::printf("set %s\n", qPrintable(key));
                std::fflush(stdout);
            } else if (line == QLatin1String("windows")) {
                QStringList names;
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (w->isVisible() && !w->objectName().isEmpty())
                        names << w->objectName();
                }
                names.sort();
                std::printf("windows %s\n", qPrintable(names.join(QLatin1Char('|'))));
                std::fflush(stdout);
            } else if (line == QLatin1String("panel")) {
                QWidget* panel = reinterpret_cast<QWidget*>(app.panel());
                const QRect r = panel ? panel->geometry() : QRect();
                std::printf("panel %d %d %d %d %s\n", r.x(), r.y(), r.width(), r.height(),
                            panel && panel->isVisible() ? "visible" : "hidden");
                std::fflush(stdout);
            } else if (line == QLatin1String("menu")) {
                QStringList texts;
                for (QAction* a : tray.menu()->actions()) {
                    if (a->isVisible())
                        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
                }
                std::printf("menu %s\n", qPrintable(texts.join(QLatin1Char('|'))));
                std::fflush(stdout);
            }
        }
    });
}

// A command line that asks something of the running instance, or only asks for help, is
// answered here without starting the app; the exit code then, or none for a start.
std::optional<int> runCommand(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const commands::Parsed command = commands::parse(arguments);
    switch (command.kind) {
    case commands::Parsed::Kind::help:
        std::fputs(qPrintable(commands::usage()), stdout);
        return 0;
    case commands::Parsed::Kind::wrong:
        std::fprintf(stderr, "velmarin: %s (see velmarin --help)\n", qPrintable(command.error));
        return 2;
    case commands::Parsed::Kind::request: {
        // For the instance already running; none is started.
        InstanceLock running(InstanceLock::standardPath());
        if (running.tryLock()) {
            std::fprintf(stderr, "velmarin: Velmarin is not running for this profile\n");
            return 1;
        }
        return commands::send(command.request, running.socketPath(), running.path());
    }
    case commands::Parsed::Kind::start:
        break;
    }
    return std::nullopt;
}

// Readies the process for a desktop session; false when there is none to show the notch in.
bool prepareProcess() {
    // The notch panel needs X11 (or XWayland); the user's own choice stands.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    if (qgetenv("QT_QPA_PLATFORM") == "xcb" && qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "velmarin: no X display (DISPLAY is not set); start it from a desktop session\n");
        return false;
    }
    return true;
}

// Takes this profile's one-instance lock; without it, the exit code of this launch. A relaunch
// after a language change waits for the instance that started it to let go; any other launch
// while one runs brings that one forward and leaves. A relaunch connects to the display before
// it says that it runs (in `application`): the instance that started it quits on hearing it, and
// a relaunch that can't get this far leaves that one running. `argc` is the caller's: the
// application made here keeps a reference to it for its whole life.
std::optional<int> takeInstanceLock(InstanceLock& lock, int& argc, char** argv,
                                    std::optional<QApplication>& application) {
    bool relaunched = false;
    for (int i = 1; i < argc; ++i)
        relaunched = relaunched || std::strcmp(argv[i], InstanceLock::relaunchArgument) == 0;
    bool locked = lock.tryLock();
    if (!locked && relaunched) {
        application.emplace(argc, argv);
        const std::optional<QByteArray> heard =
            askRunning(lock.socketPath(), "relaunched " + QByteArray::number(QCoreApplication::applicationPid()),
                       3000);
        if (!heard || !heard->startsWith("done: "))
            std::printf("velmarin: the running instance did not start this launch\n");
        std::printf("velmarin: waiting for the instance that restarts Velmarin to quit (process %lld)\n",
                    static_cast<long long>(lock.holder()));
        std::fflush(stdout);
        locked = lock.tryLock(InstanceLock::relaunchWaitMs);
    }
    if (locked)
        return std::nullopt;
    const auto holder = static_cast<long long>(lock.holder());
    if (askToShow(lock.socketPath())) {
        std::printf("velmarin: Velmarin is already running for this profile (process %lld); "
                    "it was asked to show itself\n", holder);
        return 0;
    }
    std::fprintf(stderr, "velmarin: Velmarin is already running for this profile (process %lld) and "
                         "did not answer; this launch exits\n", holder);
    return 1;
}

void nameApplication() {
    QApplication::setApplicationName(QStringLiteral("Velmarin"));
    QApplication::setApplicationVersion(QString::fromLatin1(build::version));
    QApplication::setDesktopFileName(QString::fromLatin1(build::appId));
    QApplication::setQuitOnLastWindowClosed(false);
}

// VELMARIN_KEYS=file keeps this profile's keys in its own data folder only, never in the
// session's keyring, which every profile of the user shares (two partners on one machine).
LocalStore openStore() {
    return qgetenv("VELMARIN_KEYS") == "file"
               ? LocalStore(Settings::standard(), std::make_shared<FileKeychain>(standardKeyFolder()),
                            QString::fromLatin1(LocalStore::appKeychainService))
               : LocalStore::standard();
}

// What the delegate is built from: the process's own platform parts.
AppDelegate::Services delegateServices(const LocalStore& store, Clock& clock, Diagnostics& diagnostics,
                                       DesktopNotifications& notifications, LogindSleepWatcher& sleep,
                                       NotchEmojiEffect& effects, const std::function<Mailbox*()>& mailbox) {
    AppDelegate::Services services(store);
    services.clock = &clock;
    services.diagnostics = &diagnostics;
    services.notifications = &notifications;
    services.sleep = &sleep;
    services.effects = &effects;
    services.readKeys = [&store] { return store.readKeysAhead(); };
    services.mailbox = mailbox;
    services.makeState = [&store](Mailbox& box) {
        AppState::Environment env(store, &box);
        env.photosFolder = PhotoCache::defaultFolder();
        return AppDelegate::MadeState::from(AppState::create(env));
    };
    services.geometry = [] { return NotchGeometry::current(); };
    services.makeNotchView = views::makeNotchView;
    services.retireNotchView = views::retireNotchView;
    services.makeOnboarding = views::makeOnboarding;
    services.warmUp = fontWarmingSteps();
    services.prepareWindow = views::prepareOnboarding;
    services.askReminder = []() -> Task<bool> {
        co_return co_await vm::ask(notificationReminder()) == QuestionDialog::yes;
    };
    services.openNotificationSettings = [&notifications] {
        // The permission is ours: the reminder's way to turn it on is our own question again.
        spawn([](DesktopNotifications* centre) -> Task<void> {
            co_await centre->askAgain({true, true, true});
        }(&notifications), &notifications);
    };
    services.fetchDiagnostics = [mailbox](QString owner) -> Task<std::optional<QString>> {
        auto* box = static_cast<CloudStore*>(mailbox());
        if (!box)
            co_return std::nullopt;
        co_return co_await box->fetchDiagnostics(owner);
    };
    services.fetchMetrics = [mailbox](QString owner) -> Task<std::vector<Metric>> {
        auto* box = static_cast<CloudStore*>(mailbox());
        if (!box)
            throw KeychainError(KeychainError::Code::unreadable, QStringLiteral("the keyring can't be read"));
        co_return co_await box->fetchMetrics(owner);
    };
    services.exportFolder = diagnostics.logsFolder();
    services.reveal = [](QString path) -> Task<bool> {
        bool opened = false;
        const bool shown = co_await revealFile(path, QDBusConnection::sessionBus(), [&opened](const QUrl& folder) {
            return opened = QDesktopServices::openUrl(folder);
        });
        co_return shown || opened;
    };
    services.savedIn = tellSavedIn;
    services.startHangWatchdog = [] { PerfMonitor::shared().startHangWatchdog(); };
    services.underTestHost = [] { return qEnvironmentVariableIsSet(Diagnostics::testHostVariable); };
    services.quit = [] { QCoreApplication::quit(); };
    services.pauseAnimations = [](bool paused) { FrameTicker::shared().setPaused(paused); };
    return services;
}

Updates::Options updateOptions(Clock& clock, Diagnostics& diagnostics) {
    Updates::Options options;
    options.publicKey = updatePublicKey(QString::fromLatin1(build::updatePublicKey));
    options.feed = QUrl(QString::fromLatin1(build::updateFeedUrl));
    options.currentBuild = QString::fromLatin1(build::buildNumber).toLongLong();
    options.clock = &clock;
    options.diagnostics = &diagnostics;
    options.offer = [](const UpdateFeed& feed) {
        return ask(QObject::tr("Velmarin"), QObject::tr("Velmarin %1 is available").arg(feed.version),
                   QObject::tr("Open its download page?"), QObject::tr("Download"), QObject::tr("Later"));
    };
    options.upToDate = [] {
        spawn([]() -> Task<void> {
            co_await ask(QObject::tr("Velmarin"), QObject::tr("Velmarin is up to date"), QString(),
                         QObject::tr("OK"), QObject::tr("Close"));
        }());
    };
    options.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return options;
}

// Every screen's changes, and screens coming and going, lay the notch out again.
void watchScreens(QApplication& application, AppDelegate& app) {
    auto watchScreen = [&app](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, &app, &AppDelegate::layoutNotch);
        QObject::connect(screen, &QScreen::availableGeometryChanged, &app, &AppDelegate::layoutNotch);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    QObject::connect(&application, &QGuiApplication::screenAdded, &app, [&app, watchScreen](QScreen* s) {
        watchScreen(s);
        app.layoutNotch();
    });
    QObject::connect(&application, &QGuiApplication::screenRemoved, &app, &AppDelegate::layoutNotch);
    QObject::connect(&application, &QGuiApplication::primaryScreenChanged, &app, &AppDelegate::layoutNotch);
}

} // namespace

int runVelmarin(int argc, char** argv) {
    // Standard output and error may be a pipe that closes before the app ends (a relaunched
    // instance keeps the ones of the instance that started it): a write there fails instead of
    // ending the app, and the log goes on in its file.
    std::signal(SIGPIPE, SIG_IGN);
    if (const std::optional<int> code = runCommand(argc, argv))
        return *code;
    if (!prepareProcess())
        return 1;
    InstanceLock lock(InstanceLock::standardPath());
    std::optional<QApplication> application;
    if (const std::optional<int> code = takeInstanceLock(lock, argc, argv, application))
        return *code;

    if (!application)
        application.emplace(argc, argv);
    nameApplication();
    // Loading the TLS backend (a plugin and the crypto library) takes tens of milliseconds, even
    // for the loopback's plain sockets: done on a pool thread now, the first socket made on the
    // main thread (the live bell, the push channel) finds it ready instead of loading it there.
    QThreadPool::globalInstance()->start([] { (void)QSslConfiguration::defaultConfiguration(); });
    // A logout, shutdown, kill or Ctrl+C ends the app as "Quit Velmarin" does, so what was just
    // changed is written before the process goes.
    QuitSignals quitSignals([](const char* name) {
        Diagnostics::shared().log(QStringLiteral("quitting: %1 received").arg(QLatin1String(name)));
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    // The log first: what reading the settings finds wrong belongs in it.
    Diagnostics& diagnostics = Diagnostics::shared();
    // The stored language, before any window: texts, dates, times and numbers all follow it.
    applyLaunchLanguage(Settings::standard());
    // Another launch on this profile asks this one to come forward; one that comes while this
    // one is still starting finds it on its way to the screen anyway.
    std::function<void()> showRequested;
    InstanceServer instances(lock.socketPath(), [&showRequested] {
        if (showRequested)
            showRequested();
    });
    // The menu's actions from the command line, once the app exists to take them.
    AppDelegate* commandsTo = nullptr;
    instances.setHandler([&commandsTo](const QByteArray& request, InstanceServer::Answer answer) {
        if (request.startsWith("relaunched ")) {
            answer(Handover::shared().reported(request.mid(11).toLongLong()) ? "done: handing over"
                                                                              : "error: no restart under way");
        } else if (commandsTo) {
            commands::perform(*commandsTo, request, answer);
        } else {
            answer("error: Velmarin is still starting");
        }
    });

    Clock& clock = Clock::system();
    if (!instances.isListening())
        diagnostics.log(QStringLiteral("another launch can't reach this one: ") + instances.errorText());
    // A loopback address is this computer's own service: started here when nothing answers.
    const LocalCloud::Result local = LocalCloud::ensure(cloudURL(Settings::standard()));
    if (!local.line.isEmpty())
        diagnostics.log(local.line);
    const LocalStore store = openStore();

    // The mailbox speaks as this install's account, whose token lives with the keys: while the
    // keyring can't be read it can't be made, and the delegate waits.
    std::optional<CloudStore> cloud;
    auto mailbox = [&]() -> Mailbox* {
        if (!cloud) {
            try {
                cloud.emplace(CloudStore::forInstall(store, AppDelegate::pollInterval));
            } catch (const std::exception&) {
                return nullptr;
            }
        }
        return &*cloud;
    };

    DesktopNotifications notifications(Settings::standard(), QDBusConnection::sessionBus());
    notifications.setAsk(&askNotificationPermission);
    LogindSleepWatcher sleep;
    // Nobody sees the screen while it is locked or blank or the session idle: no frames then.
    ScreenPresence presence(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
    NotchEmojiEffect effects(diagnostics, [] {
        // A splash window was just shown: the notch stays above it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<NotchPanel*>(w) && w->isVisible())
                w->raise();
    });

    AppDelegate app(delegateServices(store, clock, diagnostics, notifications, sleep, effects, mailbox));
    if (presence.isAway())
        app.setScreenWatched(false);
    QObject::connect(&presence, &ScreenPresence::awayChanged, &app, [&app](bool away) { app.setScreenWatched(!away); });

    Updates updates(updateOptions(clock, diagnostics));
    if (updates.hasController()) {
        views::setCheckForUpdates([&updates] { updates.checkFromUser(); });
    }
    Tray tray(app, &updates);
    installTestHooks(app, tray);
    showRequested = [&app] { app.showFromAnotherLaunch(); };
    commandsTo = &app;

    // Pushes: the service's push channel, opened once the mailbox exists (its token is the
    // account's). A badge push shows on the heart until the ping is handled.
    std::unique_ptr<CloudPushChannel> pushes;
    auto openPushes = [&] {
        if (pushes || !mailbox())
            return;
        const QString token = cloud->database()->token();
        pushes = std::make_unique<CloudPushChannel>(cloudURL(Settings::standard()), token, clock);
        app.listen(*pushes, token);
        pushes->start();
    };

    watchScreens(*application, app);
    DesktopWatcher desktops([&app] { app.refreshVisibility(); });

    // In a turn of its own: making the channel's socket loads the TLS backend, which would
    // otherwise lengthen the launch's first turn (the first window's making) past a frame budget.
    QObject::connect(&app, &AppDelegate::launched, &app, openPushes, Qt::QueuedConnection);
    // A profile whose keys were unreadable at launch opens its push channel once they are read.
    QObject::connect(&app.menu(), &MenuState::changed, &app, openPushes);

    app.applicationDidFinishLaunching();
    if (!qEnvironmentVariableIsSet(Diagnostics::testHostVariable))
        updates.start();
    const int code = application->exec();
    commandsTo = nullptr;
    pushes.reset();
    Settings::flushWrites();
    // A decode or conversion still running on a pool thread uses the application's image
    // plugins and fonts: it ends before the application does.
    QThreadPool::globalInstance()->waitForDone();
    return code;
}

} // namespace vm
