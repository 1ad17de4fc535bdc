#pragma once

// The one object that owns the app's long-lived parts: the couple state once paired, the notch
// panel and its view, the onboarding window while it runs, the menu state. It runs the launch,
// reacts to pushes, wakes and screen or desktop changes, checks the notification permission and
// exports the diagnostics. Everything it talks to outside itself comes in through Services, so
// tests run it on fakes in virtual time. Main thread only.

#include "app/emoji_effect.h"
#include "model/hide.h"
#include "notch/notch_geometry.h"
#include "state/app_state.h"
#include "platform/notifications.h"
#include "platform/task.h"
#include "store/local_store.h"
#include "store/metric.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vm {

class AppState;
class Clock;
class CloudPushChannel;
class Diagnostics;
class Mailbox;
class NotchPanel;
class SleepWatcher;

// What the menu shows: whether a couple state exists and whether the notch is hidden.
class MenuState : public QObject {
    Q_OBJECT
public:
    bool isPaired() const { return paired_; }
    bool isHidden() const { return hidden_; }
    void setPaired(bool paired);
    void setHidden(bool hidden);
signals:
    void changed();

private:
    bool paired_ = false;
    bool hidden_ = false;
};

class AppDelegate : public QObject {
    Q_OBJECT

public:
    static constexpr double pollInterval = 60;
    static constexpr double reminderEvery = 86400;
    // A paired profile whose key could not be read tries again after 5 s, then after twice as
    // long each time, at most every 60 s.
    static constexpr double keyRetryFirst = 5;
    static constexpr double keyRetryMax = 60;
    static constexpr const char* remindedAtKey = "notificationsRemindedAt";
    // When the permission question was last dismissed unanswered ("not now"): asked again at
    // most once every reminderEvery, not at every launch and wake.
    static constexpr const char* dismissedAtKey = "notificationsDismissedAt";
    static constexpr const char* joinIdentifier = "velmarin.join";

    // The outcome of building the couple state.
    struct MadeState {
        std::unique_ptr<AppState> state;
        bool keyUnavailable = false; // paired, but this machine's key can't be read right now
        static MadeState from(AppState::Created created);
    };

    struct Services {
        explicit Services(LocalStore s) : store(std::move(s)) {}
        LocalStore store;
        Clock* clock = nullptr;
        Diagnostics* diagnostics = nullptr;
        Notifications* notifications = nullptr;
        SleepWatcher* sleep = nullptr; // none: wakes are never reported
        EmojiEffectSink* effects = nullptr;
        // Reads the keys that `mailbox` and `makeState` need without blocking the main thread;
        // the launch and each retry await it before anything that needs a key. None: they are
        // read when needed.
        std::function<Task<void>()> readKeys;
        // The mailbox; none while it can't be made (its account key is unreadable right now).
        std::function<Mailbox*()> mailbox;
        // Builds the couple state from the store and the mailbox.
        std::function<MadeState(Mailbox& mailbox)> makeState;
        // The notch geometry of the screens now; none without a screen.
        std::function<std::optional<NotchGeometry>()> geometry;
        // The content of the notch panel for a geometry, and the bookkeeping when it goes.
        std::function<QWidget*(AppState& state, EmojiEffectSink& effects, const NotchGeometry& g,
                               QWidget* parent)> makeNotchView;
        std::function<void(QWidget* view, AppState& state)> retireNotchView;
        // The onboarding window; it calls `finished` from its last step and `attention` when a
        // partner asks to join.
        std::function<QWidget*(const LocalStore& store, Mailbox& mailbox, Notifications* notifications,
                               std::function<void()> finished, std::function<void()> attention)>
            makeOnboarding;
        // What readies the launch's first window's first layout and paint (the fonts), as steps
        // each run in a turn of the event loop of its own before that window is made.
        std::vector<std::function<void()>> warmUp;
        // The steps that ready a new onboarding window's first paint (painting its parts once
        // where nobody sees them), each run in a turn of its own before the window shows. None or
        // no steps: it shows at once.
        std::function<std::vector<std::function<void()>>(QWidget* window)> prepareWindow;
        // The reminder dialog: true when the user chose to turn notifications on ("Turn On…").
        std::function<Task<bool>()> askReminder;
        // Our own notification settings (the reminder's first button; the log's "opened System
        // Settings" means this here).
        std::function<void()> openNotificationSettings;
        // Fetches for the diagnostics export (the cloud store's).
        std::function<Task<std::optional<QString>>(QString owner)> fetchDiagnostics;
        std::function<Task<std::vector<Metric>>(QString owner)> fetchMetrics;
        // Writes the export here (the folder of the app's own log); shows the file afterwards:
        // `reveal` is true when a file manager or the desktop's opener took it, otherwise
        // `savedIn` tells the user the folder.
        QString exportFolder;
        std::function<Task<bool>(QString path)> reveal;
        std::function<void(QString folder)> savedIn;
        // Starts the frame-timing monitor's hang watchdog.
        std::function<void()> startHangWatchdog;
        // Whether the process runs under a test host.
        std::function<bool()> underTestHost;
        std::function<void()> quit;
        // Pauses or resumes every animation. None: nothing to pause.
        std::function<void(bool paused)> pauseAnimations;
    };

    explicit AppDelegate(Services services, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence. Nothing that needs a key is shown before the keys are read; then
    // `launched` is emitted.
    void applicationDidFinishLaunching();
    // Builds and starts the couple state; false when it does not exist now.
    bool startIfPaired();
    void layoutNotch();
    void showOnboarding();
    void onboardingFinished();
    void bringOnboardingToFront();
    void onboardingWindowWillClose();
    void onWake();
    void refreshVisibility();
    bool shouldShowNotch() const;
    void emojisArrived(qint64 count, const QList<SentEmoji>& emojis);
    QString launchLine() const;

    // --- notifications and pushes -------------------------------------------------------------
    Task<void> checkNotifications(bool remind);
    Task<void> remindAboutNotifications();
    // The push channel was accepted (token: a text naming this install, logged by its end only).
    void registeredForPings(const QString& token);
    void registrationFailed(const QString& error);
    void handlePing(const QString& subscriptionId);
    // Takes pushes from the service's channel: its first acceptance is the registration, and a
    // badge push shows on the heart until its ping is handled; an attempt that fails before the
    // acceptance is a failed registration (once per distinct failure in a row).
    void listen(CloudPushChannel& channel, const QString& token);
    // A badge number the push channel asked for (cleared by the ping handling).
    int badge() const { return badge_; }
    void setBadge(int badge);

    // --- menu and export ----------------------------------------------------------------------
    void hide(Hide which);
    // "Show Velmarin": the notch comes back and opens with the keyboard on its tab bar.
    void showAgain();
    // Another launch of this profile asked for the app: the onboarding window comes to the
    // front, or the notch comes back (ending a hiding) and to the front, opened with the keyboard
    // on its tab bar.
    void showFromAnotherLaunch();
    // The same without the launch: what "velmarin --show" asks.
    void bringForward();
    // Whether anyone can see the screen. Unwatched, animations pause; the checks keep their pace,
    // so what the partner sends is seen as delivered as quickly as ever.
    void setScreenWatched(bool watched);
    Task<void> saveDiagnostics();
    Task<void> exportDiagnostics();
    QString exportPath(const QString& fileName) const;

    void log(const QString& text, std::optional<Metric> metric = std::nullopt);

    // --- what it owns -------------------------------------------------------------------------
    MenuState& menu() { return menu_; }
    AppState* state() const { return state_.get(); }
    NotchPanel* panel() const { return panel_.get(); }
    QWidget* notchView() const { return view_; }
    const std::optional<NotchGeometry>& geometry() const { return geometry_; }
    QWidget* onboardingWindow() const { return onboardingWindow_; }
    bool isWaitingForKey() const { return keyRetry_ != 0; }
    // How many times a notch view was built (each layout with a new geometry).
    int viewsBuilt() const { return viewsBuilt_; }

signals:
    void badgeChanged(int badge);
    void launched();

private:
    Metric stepMetric(const QString& detail) const;
    void scheduleKeyRetry();
    // Reads the keys, then builds the couple state, or opens the onboarding when there is none
    // and no key is awaited.
    Task<void> startWhenKeysRead(bool launching);
    // Runs the window's preparing steps, a turn each, then shows it (unless it went meanwhile).
    Task<void> presentOnboarding(QPointer<QWidget> window, std::vector<std::function<void()>> steps);
    void orderFront();
    void openForKeyboard();
    bool eventFilter(QObject* watched, QEvent* event) override;

    Services s_;
    MenuState menu_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<NotchPanel> panel_;
    QPointer<QWidget> view_;
    std::optional<NotchGeometry> geometry_;
    QPointer<QWidget> onboardingWindow_;
    bool keyUnavailableLogged_ = false;
    bool warmedUp_ = false;
    quint64 keyRetry_ = 0;
    double keyRetryDelay_ = keyRetryFirst;
    int badge_ = 0;
    int viewsBuilt_ = 0;
    // Tasks the delegate starts die with it.
    std::unique_ptr<QObject> taskContext_;
};

} // namespace vm
