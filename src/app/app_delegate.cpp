/*
 * Drives the app from launch to teardown: it waits for the keyring, then either starts the couple
 * state and puts up the notch, or shows the onboarding window. The key path is startWhenKeysRead,
 * which calls startIfPaired and falls back to showOnboarding; an unreadable key leads to a timed
 * retry along the same path. Once state_ exists, layoutNotch builds panel and view for the current
 * screen, and refreshVisibility keeps panel and menu in step with the hidden-until time.
 * Coroutines are spawned on taskContext_, which the destructor resets before the objects they use.
 */
#include "app/app_delegate.h"

#include "mailbox/cloud_store.h"
#include "mailbox/mailbox.h"
#include "model/hide.h"
#include "notch/notch_panel.h"
#include "notch/notch_view.h"
#include "platform/clock.h"
#include "platform/device_info.h"
#include "platform/sleep_watcher.h"
#include "state/app_state.h"
#include "store/diagnostics.h"

#include <QCloseEvent>
#include <QWidget>

#include <algorithm>

namespace vm {

// Emits changed only on a real change, so callers may set the same value repeatedly.
void MenuState::setPaired(bool paired) {
    if (paired == paired_)
        return;
    paired_ = paired;
    emit changed();
}

void MenuState::setHidden(bool hidden) {
    if (hidden == hidden_)
        return;
    hidden_ = hidden;
    emit changed();
}

// Takes over the created state and reduces the error to one question: whether the key was
// unreadable. Any other failure looks like "not paired" to startIfPaired.
AppDelegate::MadeState AppDelegate::MadeState::from(AppState::Created created) {
    MadeState made;
    made.keyUnavailable = created.error == AppState::CreateError::keyUnavailable;
    made.state = std::move(created.state);
    return made;
}

AppDelegate::AppDelegate(Services services, QObject* parent)
    : QObject(parent), s_(std::move(services)), taskContext_(std::make_unique<QObject>()) {}

AppDelegate::~AppDelegate() {
    if (keyRetry_)
        s_.clock->cancel(keyRetry_);
    // Tasks first: they use everything below.
    taskContext_.reset();
    // The filter goes first, so that taking the window down here can't reach
    // onboardingWindowWillClose and ask the app to quit.
    if (onboardingWindow_) {
        onboardingWindow_->removeEventFilter(this);
        delete onboardingWindow_.data();
    }
    // The view was made with references to the state and with the panel as an argument, so it goes
    // before both. Deleting it through the guarded pointer also leaves view_ null.
    delete view_.data();
    panel_.reset();
    state_.reset();
}

void AppDelegate::log(const QString& text, std::optional<Metric> metric) {
    s_.diagnostics->log(text, QStringLiteral("me"), std::move(metric));
}

QString AppDelegate::launchLine() const {
    const std::optional<NotchGeometry> g = s_.geometry();
    const QString dot = QStringLiteral(" \u00b7 ");
    return QStringLiteral("launched Velmarin") + dot + deviceDescription() + dot +
           (g ? g->summary() : QStringLiteral("no screen")) + dot + QStringLiteral("checks every ") +
           secondsText(pollInterval) + QStringLiteral(" seconds");
}

void AppDelegate::applicationDidFinishLaunching() {
    if (s_.underTestHost && s_.underTestHost())
        return;
    log(launchLine());
    // Metrics made without an owner are this machine's.
    s_.diagnostics->setOwner(s_.store.myId());
    if (s_.startHangWatchdog)
        s_.startHangWatchdog();
    if (s_.sleep)
        connect(s_.sleep, &SleepWatcher::woke, this, &AppDelegate::onWake);
    spawn(startWhenKeysRead(true), taskContext_.get());
}

Task<void> AppDelegate::startWhenKeysRead(bool launching) {
    // A keyring waits for its answer (an unlock prompt, say): the main thread goes on meanwhile.
    if (s_.readKeys)
        co_await s_.readKeys();
    // The fonts are readied first, a step a turn, so the turn that makes the first window (the
    // notch, or the onboarding) and the one that first paints it stay short.
    if (!warmedUp_ && !s_.warmUp.empty()) {
        // Set before the first suspension, so a key retry that enters while the steps are still
        // running doesn't run them again.
        warmedUp_ = true;
        for (const std::function<void()>& step : s_.warmUp) {
            co_await nextTurn(*s_.clock);
            step();
        }
        co_await nextTurn(*s_.clock);
    }
    // Onboarding appears only when there is neither a state, nor a pending wait for the key, nor a
    // window already. A locked keyring therefore doesn't send a paired user through pairing again.
    if (!startIfPaired() && !isWaitingForKey() && !onboardingWindow_)
        showOnboarding();
    // Emitted even when the key is still awaited; retries pass false, so they don't repeat it.
    if (launching)
        emit launched();
}

// Returns true when a couple state is running, including one started earlier, so repeated calls
// are harmless. False means either not paired or key unreadable; only the latter schedules a
// retry.
bool AppDelegate::startIfPaired() {
    if (state_)
        return true;
    Mailbox* mailbox = s_.mailbox ? s_.mailbox() : nullptr;
    MadeState made;
    if (mailbox)
        made = s_.makeState(*mailbox);
    else
        made.keyUnavailable = true; // the mailbox's account key is in the same keyring
    if (!made.state) {
        if (made.keyUnavailable) {
            // Logged once per outage, however many retries fail; the flag also makes the later
            // success worth a line.
            if (!keyUnavailableLogged_)
                log(QStringLiteral("couple state: this machine's keys can't be read right now "
                                   "(keyring locked?); trying again when the keyring answers"));
            keyUnavailableLogged_ = true;
            scheduleKeyRetry();
        }
        return false;
    }
    if (keyUnavailableLogged_)
        log(QStringLiteral("couple state: the keyring answered"));
    keyUnavailableLogged_ = false;
    keyRetryDelay_ = keyRetryFirst;

    QPointer<AppDelegate> self(this);
    made.state->setOnEmojisArrived([self](qint64 count, const QList<SentEmoji>& emojis) {
        if (self)
            self->emojisArrived(count, emojis);
    });
    made.state->setOnHiddenChanged([self] {
        if (self)
            self->refreshVisibility();
    });
    // state_ is still null during this call, so a callback arriving now finds no state. The menu,
    // layout and visibility calls below bring everything up to date afterwards.
    made.state->start();
    // After the steps below, as its own piece of main-thread work.
    QObject* context = taskContext_.get();
    s_.clock->schedule(0, Clock::Kind::Continuous, [self, context] {
        if (self)
            spawn(self->checkNotifications(true), context);
    });
    state_ = std::move(made.state);
    menu_.setPaired(true);
    const auto hidden = state_->hiddenUntil();
    menu_.setHidden(hidden && *hidden > s_.clock->now());
    layoutNotch();
    refreshVisibility();
    return true;
}

// Keeps at most one retry pending. The wait doubles after each attempt up to keyRetryMax: a first
// delay of d gives d, 2d, 4d and so on, until a successful start resets it to keyRetryFirst.
void AppDelegate::scheduleKeyRetry() {
    if (keyRetry_)
        return;
    QPointer<AppDelegate> self(this);
    const double delay = keyRetryDelay_;
    keyRetryDelay_ = std::min(keyRetryMax, keyRetryDelay_ * 2);
    keyRetry_ = s_.clock->schedule(delay, Clock::Kind::Continuous, [self] {
        if (!self)
            return;
        // Cleared before the new attempt, otherwise a further failure would find a timer
        // apparently pending and never schedule the next one.
        self->keyRetry_ = 0;
        spawn(self->startWhenKeysRead(false), self->taskContext_.get());
    });
}

// Rebuilds the view only when the geometry differs from the last one used. With no screen, the
// existing panel and view stay as they are.
void AppDelegate::layoutNotch() {
    if (!state_)
        return;
    const std::optional<NotchGeometry> g = s_.geometry();
    if (!g || (geometry_ && *geometry_ == *g))
        return;
    geometry_ = g;
    if (!panel_)
        panel_ = std::make_unique<NotchPanel>();
    // The retire hook runs while the old view and the state are both alive, which is its last
    // chance to use that view.
    if (view_) {
        if (s_.retireNotchView)
            s_.retireNotchView(view_, *state_);
        delete view_.data();
    }
    // Transparent until the new content is in place.
    panel_->setWindowOpacity(0);
    panel_->place(*g);
    view_ = s_.makeNotchView ? s_.makeNotchView(*state_, *s_.effects, *g, panel_.get()) : nullptr;
    if (view_) {
        view_->setGeometry(0, 0, int(NotchGeometry::panelWidth), int(NotchGeometry::panelHeight));
        view_->show();
    }
    ++viewsBuilt_;
    if (shouldShowNotch())
        orderFront();
    panel_->raise();
    // Restored even when the notch is hidden, so that a later orderFront shows an opaque panel.
    panel_->setWindowOpacity(1);
}

void AppDelegate::orderFront() {
    panel_->show();
    panel_->raise();
}

// Hiding ends at the stored moment itself: hidden until 100, the notch is hidden at 99 and shown
// at 100. Without a state nothing can be hidden.
bool AppDelegate::shouldShowNotch() const {
    if (!state_)
        return true;
    const auto hidden = state_->hiddenUntil();
    return !(hidden && *hidden > s_.clock->now());
}

void AppDelegate::refreshVisibility() {
    menu_.setHidden(state_ && !shouldShowNotch());
    if (!panel_)
        return;
    if (shouldShowNotch())
        orderFront();
    else
        panel_->hide();
}

void AppDelegate::showOnboarding() {
    if (state_ || onboardingWindow_ || !s_.makeOnboarding)
        return;
    Mailbox* mailbox = s_.mailbox ? s_.mailbox() : nullptr;
    if (!mailbox)
        return;
    QPointer<AppDelegate> self(this);
    onboardingWindow_ = s_.makeOnboarding(
        s_.store, *mailbox, s_.notifications,
        [self] {
            if (self)
                self->onboardingFinished();
        },
        [self] {
            if (self)
                self->bringOnboardingToFront();
        });
    if (!onboardingWindow_)
        return;
    onboardingWindow_->setWindowTitle(tr("Welcome to Velmarin"));
    onboardingWindow_->installEventFilter(this);
    std::vector<std::function<void()>> steps;
    if (s_.prepareWindow)
        steps = s_.prepareWindow(onboardingWindow_);
    if (steps.empty())
        bringOnboardingToFront();
    else
        spawn(presentOnboarding(onboardingWindow_, std::move(steps)), taskContext_.get());
}

// Both parameters are taken by value because they must outlive the caller across the suspensions.
Task<void> AppDelegate::presentOnboarding(QPointer<QWidget> window, std::vector<std::function<void()>> steps) {
    // Made in this turn, readied in the next ones, shown after them: no turn does it all.
    for (const std::function<void()>& step : steps) {
        co_await nextTurn(*s_.clock);
        // Gone, or shown meanwhile (brought forward): nothing left to ready before it shows.
        if (!window || window != onboardingWindow_ || window->isVisible())
            co_return;
        step();
    }
    co_await nextTurn(*s_.clock);
    // A non-null window isn't enough: onboardingFinished clears onboardingWindow_ but defers the
    // deletion, and a finished window must not reappear.
    if (window && window == onboardingWindow_)
        bringOnboardingToFront();
}

void AppDelegate::bringOnboardingToFront() {
    if (!onboardingWindow_)
        return;
    onboardingWindow_->show();
    onboardingWindow_->raise();
    onboardingWindow_->activateWindow();
}

// The start comes first because onboardingWindowWillClose decides by state_ whether to quit. The
// window is deleted later, since this runs from a callback handed to the onboarding.
void AppDelegate::onboardingFinished() {
    startIfPaired();
    if (QPointer<QWidget> window = onboardingWindow_) {
        onboardingWindow_ = nullptr;
        window->removeEventFilter(this);
        window->hide();
        window->deleteLater();
        // Closing the window without a couple state ends the app.
        onboardingWindowWillClose();
    }
}

void AppDelegate::onboardingWindowWillClose() {
    if (!state_ && s_.quit)
        s_.quit();
}

// Only observes the close; the event still goes on to the window.
bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched == onboardingWindow_.data())
        onboardingWindowWillClose();
    return QObject::eventFilter(watched, event);
}

void AppDelegate::setScreenWatched(bool watched) {
    if (s_.pauseAnimations)
        s_.pauseAnimations(!watched);
    log(watched ? QStringLiteral("screen: watched again, animations resumed")
                : QStringLiteral("screen: nobody watching, animations paused"));
}

void AppDelegate::onWake() {
    log(QStringLiteral("Mac woke"));
    if (state_)
        state_->requestSync(SyncSource::wake);
    spawn(checkNotifications(false), taskContext_.get());
}

void AppDelegate::emojisArrived(qint64 count, const QList<SentEmoji>& emojis) {
    if (s_.effects)
        s_.effects->play(count, emojis);
}

// --- the menu -------------------------------------------------------------------------------

void AppDelegate::hide(Hide which) {
    // The panel isn't touched here: the callback registered in startIfPaired refreshes visibility
    // when the state reports the change.
    if (state_)
        state_->hide(until(which, s_.clock->now()));
}

void AppDelegate::showAgain() {
    if (!state_)
        return;
    // Must precede openForKeyboard, which does nothing while the panel is invisible.
    state_->showAgain();
    openForKeyboard();
}

void AppDelegate::openForKeyboard() {
    // Someone who asked by the menu or a second launch may have no pointer: the notch opens and
    // takes the keyboard, with the focus on its tab bar.
    if (!panel_ || !panel_->isVisible())
        return;
    panel_->activateWindow();
    // The factory may supply another kind of widget; then the panel is activated without opening
    // the notch.
    if (auto* view = qobject_cast<NotchView*>(view_.data()))
        view->openForKeyboard();
}

void AppDelegate::showFromAnotherLaunch() {
    log(QStringLiteral("shown: Velmarin was started again"));
    bringForward();
}

// An open onboarding window takes precedence. Otherwise a hidden notch is unhidden and a visible
// one merely raised, before the keyboard focus moves to it.
void AppDelegate::bringForward() {
    if (onboardingWindow_) {
        bringOnboardingToFront();
        return;
    }
    if (!state_)
        return;
    if (!shouldShowNotch())
        state_->showAgain(); // calls refreshVisibility
    else if (panel_)
        orderFront();
    openForKeyboard();
}

} // namespace vm
