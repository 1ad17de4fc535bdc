/*
 * Drives the onboarding from the first step to the finish: it holds the current step and the
 * values the screens show, and runs the pairing, mail and notification work behind them. Step
 * changes go through go, which also starts the work of the invite and notifications steps.
 * joining_ splits the road: the inviter makes a code, waits for a join and answers it; the joiner
 * looks a code up, asks to join and waits. The work runs in coroutines tied to taskContext_, and
 * since the user may move on during a wait, several of them look at step_ again afterwards.
 */
#include "onboarding/model/onboarding_model.h"

#include "mailbox/mailbox.h"
#include "model/calendar.h"
#include "model/constants.h"
#include "onboarding/model/invite_mail.h"
#include "platform/app_language.h"
#include "platform/login_item.h"
#include "platform/notifications.h"
#include "store/diagnostics.h"
#include "velmarin/BuildConfig.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace vm {

namespace {

const QString pendingInviteKey = QString::fromLatin1(LocalStore::Key::pendingInvite);

} // namespace

// Holds the network access and mailer made when the environment brings no mailer. mailer is
// declared last and so destroyed first, before the network access it refers to.
struct OnboardingModel::Private {
    std::unique_ptr<QNetworkAccessManager> network;
    std::unique_ptr<HttpInviteMailer> mailer;
};

// mailbox and clock are dereferenced here and must be set. Most other entries have a default when
// left empty; notifications may stay null, and the methods that use it test for that.
OnboardingModel::OnboardingModel(Environment env, QObject* parent)
    : QObject(parent),
      store_(env.store),
      mailbox_(*env.mailbox),
      clock_(*env.clock),
      diagnostics_(env.diagnostics ? *env.diagnostics : Diagnostics::shared()),
      notifications_(env.notifications),
      loginItem_(env.loginItem ? *env.loginItem : LoginItem::standard()),
      d_(std::make_unique<Private>()),
      mailer_(env.mailer),
      onFinished_(std::move(env.onFinished)),
      openUrl_(std::move(env.openUrl)),
      language_(env.language.isEmpty() ? AppLanguages::running() : env.language),
      downloadPage_(env.downloadPage.isEmpty() ? QString::fromUtf8(build::downloadUrl) : env.downloadPage),
      taskContext_(std::make_unique<QObject>()) {
    if (!mailer_) {
        d_->network = std::make_unique<QNetworkAccessManager>();
        d_->mailer = std::make_unique<HttpInviteMailer>(
            *d_->network, [settings = store_.defaults()] { return inviteServiceURL(settings); }, clock_);
        mailer_ = d_->mailer.get();
    }
    if (!openUrl_)
        openUrl_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    service_ = std::make_unique<PairingService>(
        mailbox_, store_, clock_, env.random ? env.random : PairingService::RandomSource(&PairingService::systemRandom));

    // Two readings of one moment: the wall clock gives the date, the continuous clock gives
    // durations.
    stepStarted_ = clock_.now();
    stepStartedUptime_ = clock_.uptime(Clock::Kind::Continuous);
    // The date starts at local midnight of today, not at the present time: opened at 15:40, it
    // holds 00:00 of the same day.
    togetherSince_ = instantOf(localDay(stepStarted_), QTime(0, 0));
    opensAtLogin_ = loginItem_.isEnabled();
    log(QStringLiteral("onboarding: started at %1").arg(stepName(step_)));
    // The name and address fields start from what is stored. They are assigned directly, so no
    // change signal goes out during construction.
    name_ = store_.defaults().string(QString::fromLatin1(myNameKey)).value_or(QString());
    typedAddress_ = serviceAddress().toString();
}

OnboardingModel::~OnboardingModel() {
    // The tasks go first: none of them may run on against a half-destroyed model.
    settingsWatch_ = {};
    waitTask_ = {};
    // Tasks whose handle nobody keeps, such as those started by run, hang on this context and end
    // with it.
    taskContext_.reset();
}

QString OnboardingModel::stepName(Step step) {
    // The names go into logs and metrics and are therefore not translated. Without a default case
    // the compiler can warn when a new step has no name.
    switch (step) {
    case Step::welcome: return QStringLiteral("welcome");
    case Step::icloud: return QStringLiteral("icloud");
    case Step::name: return QStringLiteral("name");
    case Step::invite: return QStringLiteral("invite");
    case Step::join: return QStringLiteral("join");
    case Step::date: return QStringLiteral("date");
    case Step::notifications: return QStringLiteral("notifications");
    case Step::login: return QStringLiteral("login");
    case Step::done: return QStringLiteral("done");
    }
    return {};
}

// --- observed values ------------------------------------------------------------------------

// Stores the value and tells its readers, only when it changed.
#define VM_OBSERVED_SETTER(setter, Type, field, signal)                                            \
    void OnboardingModel::setter(Type value) {                                                     \
        if (field == value)                                                                        \
            return;                                                                                \
        field = std::move(value);                                                                  \
        emit signal();                                                                             \
        emit changed();                                                                            \
    }

// The field holds the new value before either signal goes out, so a slot that calls the getter
// sees it. The setter's own signal comes first, then changed(). For the const QString& setters the
// std::move in the macro is a copy, and the caller's string stays intact.
VM_OBSERVED_SETTER(setName, const QString&, name_, nameChanged)
VM_OBSERVED_SETTER(setTypedCode, const QString&, typedCode_, typedCodeChanged)
VM_OBSERVED_SETTER(setTogetherSince, Date, togetherSince_, togetherSinceChanged)
VM_OBSERVED_SETTER(setPartnerEmail, const QString&, partnerEmail_, partnerEmailChanged)
VM_OBSERVED_SETTER(setTypedAddress, const QString&, typedAddress_, typedAddressChanged)
VM_OBSERVED_SETTER(setError, std::optional<QString>, error_, errorChanged)
VM_OBSERVED_SETTER(setJoining, bool, joining_, joiningChanged)
VM_OBSERVED_SETTER(setInviteCode, std::optional<QString>, inviteCode_, inviteCodeChanged)
VM_OBSERVED_SETTER(setFoundInvite, std::optional<Invite>, foundInvite_, foundInviteChanged)
VM_OBSERVED_SETTER(setAwaitingAnswer, bool, awaitingAnswer_, awaitingAnswerChanged)
VM_OBSERVED_SETTER(setPendingJoin, std::optional<Join>, pendingJoin_, pendingJoinChanged)
VM_OBSERVED_SETTER(setPairing, std::optional<Pairing>, pairing_, pairingChanged)
VM_OBSERVED_SETTER(setOpensAtLoginValue, bool, opensAtLogin_, opensAtLoginChanged)
VM_OBSERVED_SETTER(setInviteSentTo, std::optional<QString>, inviteSentTo_, inviteSentToChanged)
VM_OBSERVED_SETTER(setNotificationsOff, bool, notificationsOff_, notificationsOffChanged)
VM_OBSERVED_SETTER(setCreatingInvite, bool, creatingInvite_, creatingInviteChanged)
VM_OBSERVED_SETTER(setJoinInFlight, bool, joinInFlight_, joinInFlightChanged)

#undef VM_OBSERVED_SETTER

// isWorking holds while any labelled operation or account check runs, so one finishing does not
// hide the spinner of another still running.
void OnboardingModel::setWorking(bool working) {
    // Two overlapping operations count 0, 1, 2; the first to finish leaves 1, still working, and
    // the second brings it to 0. The lower bound keeps an unmatched false from making the count
    // negative, which would swallow the next true.
    running_ = std::max(0, running_ + (working ? 1 : -1));
    const bool now = running_ > 0;
    if (now == isWorking_)
        return;
    isWorking_ = now;
    emit isWorkingChanged();
    emit changed();
}

bool OnboardingModel::isWaitingForJoin() const { return waitTask_.isRunning(); }
bool OnboardingModel::isWatchingSettings() const { return settingsWatch_.isRunning(); }

// --- derived values -------------------------------------------------------------------------

QString OnboardingModel::partnerName() const {
    // A completed pairing takes precedence over an invite that was merely looked up.
    if (pairing_)
        return pairing_->partnerName.toLower();
    if (foundInvite_)
        return foundInvite_->inviterName.toLower();
    // Not lowered like the names: German writes the noun capitalised.
    //: Takes the place of a name in "send %1 a little love" (German: dative).
    return tr("your love");
}

QList<OnboardingModel::Step> OnboardingModel::progressSteps() const {
    // The role in the pairing counts too, so a joiner keeps the joiner's list even if joining_ is
    // cleared. The joiner has no date step, and icloud is in neither list because it is a detour
    // for an unavailable account.
    const bool joiner = joining_ || (pairing_ && pairing_->role == Pairing::Role::joiner);
    if (joiner)
        return {Step::welcome, Step::name, Step::notifications, Step::join, Step::login, Step::done};
    return {Step::welcome, Step::name, Step::notifications, Step::invite, Step::date, Step::login, Step::done};
}

bool OnboardingModel::canSendInvite() const {
    return partnerEmail_.contains(u'@') && partnerEmail_.contains(u'.') && !isWorking_;
}

bool OnboardingModel::canGoBack() const {
    switch (step_) {
    case Step::icloud:
    case Step::name:
    case Step::notifications:
    case Step::invite:
    case Step::done:
        return true;
    case Step::join:
        // Going back while the request is sent or answered would leave the model waiting for an
        // answer behind a screen that asks for the code.
        return !joinInFlight_ && !awaitingAnswer_;
    // By date and login the pairing has been made, so the invite and join steps behind them have
    // nothing left to do.
    case Step::welcome:
    case Step::date:
    case Step::login:
        return false;
    }
    return false;
}

void OnboardingModel::back() {
    if (!canGoBack())
        return;
    switch (step_) {
    case Step::icloud:
    case Step::name:
        backToStart();
        break;
    case Step::notifications:
    case Step::invite:
        go(Step::name);
        break;
    case Step::join:
        // The join step has two states. With a found invite, back returns to entering a code
        // within the same step; without one, it leaves for the name step.
        if (foundInvite_)
            forgetInvite();
        else
            go(Step::name);
        break;
    case Step::done:
        go(Step::login);
        break;
    default:
        break;
    }
}

// --- steps ----------------------------------------------------------------------------------

void OnboardingModel::go(Step target) {
    setError(std::nullopt);
    // Leaving the invite step ends the wait but keeps inviteCode_, so coming back waits on the
    // same code instead of making another.
    if (target != Step::invite)
        waitTask_.cancel();
    if (target != step_) {
        const Step from = step_;
        // Set before the log and the signals, which both read the new step from here.
        step_ = target;
        logStepChange(from);
        emit stepChanged(step_);
        emit changed();
    }
    // This also runs when the target was already the current step. checkNotificationStatus may
    // call go again: with notifications already allowed, an inviter passes from name through
    // notifications straight to invite.
    if (target == Step::invite)
        createInvite();
    else if (target == Step::notifications)
        checkNotificationStatus();
}

// since is an earlier reading of the continuous clock in seconds, never a wall-clock time; a
// reading taken 2.5 s ago gives 2500.
double OnboardingModel::elapsedMs(double since) const {
    return (clock_.uptime(Clock::Kind::Continuous) - since) * 1000.0;
}

void OnboardingModel::logStepChange(Step from) {
    // Measured on the continuous clock: the wall clock may be set back meanwhile.
    const double ms = elapsedMs(stepStartedUptime_);
    // Cut off, not rounded: 12900 ms reads "12 s" in the log line, while the metric keeps the full
    // 12900.
    const auto seconds = static_cast<qint64>(std::trunc(ms / 1000.0));
    logMetric(QStringLiteral("onboarding: %1 → %2 after %3 s").arg(stepName(from), stepName(step_)).arg(seconds),
              QStringLiteral("onboarding ") + stepName(from), ms, stepName(step_));
    stepStarted_ = clock_.now();
    stepStartedUptime_ = clock_.uptime(Clock::Kind::Continuous);
}

void OnboardingModel::log(const QString& text) { diagnostics_.log(text, QStringLiteral("me")); }

void OnboardingModel::logMetric(const QString& text, const QString& name, double ms,
                                std::optional<QString> detail) {
    Metric metric(Metric::Kind::step, name, ms);
    metric.at = clock_.now();
    metric.detail = std::move(detail);
    diagnostics_.log(text, QStringLiteral("me"), metric);
}

// The handle may be ignored, as run does. settingsWatch_ and waitTask_ keep theirs because those
// two tasks have to be stopped on their own, before the model goes.
TaskHandle OnboardingModel::launch(Task<void> task) { return spawn(std::move(task), taskContext_.get()); }

void OnboardingModel::checkICloud() {
    setWorking(true);
    launch(checkICloudTask());
}

Task<void> OnboardingModel::checkICloudTask() {
    const bool available = co_await mailbox_.isAccountAvailable();
    // An unavailable account leads to the icloud step or stays there; useTypedAddress runs this
    // same check again after storing a new address.
    go(available ? Step::name : Step::icloud);
    setWorking(false);
}

QUrl OnboardingModel::serviceAddress() const { return cloudURL(store_.defaults()); }

void OnboardingModel::useTypedAddress() {
    // When the text does not parse, nothing is stored and no check starts: the former address
    // stays in use.
    const std::optional<QUrl> base = ServiceAddress::parse(typedAddress_);
    if (!base) {
        setError(tr("That isn't an address Velmarin can use. Type it as http://host:port, like "
                    "http://192.168.1.20:8787."));
        return;
    }
    ServiceAddress::store(store_.defaults(), *base);
    // An address from the environment can differ from the one just stored, so the log then names
    // both.
    log(QStringLiteral("onboarding: service address set to %1%2")
            .arg(base->toString(), cloudURLFromEnvironment()
                                       ? QStringLiteral("; VELMARIN_CLOUD_URL sets %1 here").arg(serviceAddress().toString())
                                       : QString()));
    setError(std::nullopt);
    checkICloud();
}

void OnboardingModel::startJoining() {
    // Set before the check, because next() and progressSteps read it on the steps that follow.
    setJoining(true);
    checkICloud();
}

void OnboardingModel::backToStart() {
    // Without this, a user who turns back and then chooses to invite would still be sent to the
    // join step by next().
    setJoining(false);
    go(start);
}

// --- labelled operations --------------------------------------------------------------------

void OnboardingModel::run(const QString& label, Task<void> work) {
    // The old error is cleared before the work starts, so it does not stand beside the spinner of
    // a new try. runTask makes the matching setWorking(false) call.
    setWorking(true);
    setError(std::nullopt);
    launch(runTask(label, std::move(work)));
}

// label and work are taken by value: the coroutine may still be suspended long after run has
// returned and its arguments are gone.
Task<void> OnboardingModel::runTask(QString label, Task<void> work) {
    const double started = clock_.uptime(Clock::Kind::Continuous);
    // Kept past the handler, so that success and failure share the timing and the final
    // setWorking(false).
    std::exception_ptr failure;
    try {
        co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    const double ms = elapsedMs(started);
    const auto whole = static_cast<qint64>(std::trunc(ms));
    if (!failure) {
        logMetric(QStringLiteral("onboarding: %1 took %2 ms").arg(label).arg(whole), label, ms, std::nullopt);
    } else {
        // Two texts for one failure: errorText goes to the log and the metric, userMessage to the
        // screen.
        const QString text = errorText(failure);
        logMetric(QStringLiteral("onboarding: %1 FAILED after %2 ms: %3").arg(label).arg(whole).arg(text), label, ms,
                  QStringLiteral("FAILED ") + text);
        setError(userMessage(failure));
    }
    setWorking(false);
}

QString OnboardingModel::userMessage(const std::exception& error) {
    // Only a PairingError has a description shown to the user; any other exception gets the
    // general sentence.
    if (const auto* pairing = dynamic_cast<const PairingError*>(&error))
        return pairing->description();
    return tr("Something went wrong. Try again.");
}

QString OnboardingModel::userMessage(const std::exception_ptr& error) {
    // An exception_ptr can be examined only by throwing it again. It must not be null, which
    // runTask ensures by testing failure first.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return userMessage(e);
    } catch (...) {
        return tr("Something went wrong. Try again.");
    }
}

// --- notifications --------------------------------------------------------------------------

OnboardingModel::Step OnboardingModel::next() const { return joining_ ? Step::join : Step::invite; }

void OnboardingModel::checkNotificationStatus() {
    // go calls this after emitting its signals, and a slot may have moved on already, so the step
    // is tested again.
    if (!notifications_ || step_ != Step::notifications)
        return;
    switch (notifications_->authorization()) {
    case Notifications::Authorization::denied:
        watchSettings();
        break;
    case Notifications::Authorization::authorized:
        go(next());
        break;
    case Notifications::Authorization::notDetermined:
        break;
    }
}

void OnboardingModel::requestPermission() {
    if (notifications_)
        launch(permissionTask());
}

Task<void> OnboardingModel::permissionTask() {
    const bool granted = co_await notifications_->requestAuthorization({true, true, true});
    // A question dismissed without an answer is "not now": the step stays as it was.
    if (!granted && notifications_->authorization() == Notifications::Authorization::notDetermined) {
        log(QStringLiteral("onboarding: notifications not now"));
        co_return;
    }
    handlePermission(granted);
}

void OnboardingModel::askAgain() {
    if (notifications_)
        launch(askAgainTask());
}

Task<void> OnboardingModel::askAgainTask() {
    // The watch of the refused step sees a yes within its second and moves on.
    co_await notifications_->askAgain({true, true, true});
}

void OnboardingModel::handlePermission(bool granted) {
    log(QStringLiteral("onboarding: notifications %1").arg(granted ? QStringLiteral("allowed")
                                                                   : QStringLiteral("not allowed")));
    // An answer that arrives after the user went Back belongs to a screen no longer shown: acting
    // on it would skip the steps in between (an invite made with an empty name).
    if (step_ != Step::notifications)
        return;
    if (granted)
        go(next());
    else
        watchSettings();
}

void OnboardingModel::watchSettings() {
    // Called for a refusal found on entering the step and for one just given; from here the step
    // waits for the permission to change.
    setNotificationsOff(true);
    // One handle holds the watch, so a second refusal replaces the earlier watch instead of adding
    // another beside it.
    settingsWatch_ = launch(watchTask());
}

Task<void> OnboardingModel::watchTask() {
    // The permission is read before the first sleep, so one already given moves on at once. The
    // loop ends by itself once the user leaves the step.
    while (step_ == Step::notifications && !(co_await isCancelled())) {
        if (notifications_ && notifications_->authorization() == Notifications::Authorization::authorized) {
            // The log line keeps its words; here the switch is our own notification question.
            log(QStringLiteral("onboarding: notifications switched on in System Settings"));
            setNotificationsOff(false);
            go(next());
            co_return;
        }
        try {
            co_await sleep(clock_, settingsWatchEvery, Clock::Kind::Continuous);
        } catch (const Cancelled&) {
            co_return;
        }
    }
}

// --- login item, date, done -----------------------------------------------------------------

void OnboardingModel::setOpensAtLogin(bool on) {
    try {
        loginItem_.setEnabled(on);
        setError(std::nullopt);
    } catch (const std::exception&) {
        setError(tr("Couldn't change this right now. You can turn it on later in Settings."));
    }
    // The state is read back instead of taking over `on`: if setEnabled threw, the value shown is
    // what the system really has.
    setOpensAtLoginValue(loginItem_.isEnabled());
}

void OnboardingModel::storeTogetherSince() {
    store_.setTogetherSince(togetherSince_);
    go(Step::login);
}

// The stored date stays untouched; the preset of today in togetherSince_ is not saved.
void OnboardingModel::skipDate() { go(Step::login); }

void OnboardingModel::finish() {
    // The app shell may drop this model inside the action: nothing here runs after it.
    const std::function<void()> action = onFinished_;
    // Called through the local copy, so the function object stays alive even when the action
    // destroys this model and onFinished_ with it.
    if (action)
        action();
}

// --- invite road ----------------------------------------------------------------------------

void OnboardingModel::createInvite() {
    // One invite in the making at a time: a second call shares the first one's code (which may
    // already be on screen or mailed) instead of making another.
    if (creatingInvite_)
        return;
    launch(createInviteTask());
}

Task<void> OnboardingModel::createInviteTask() {
    // Three sources are tried in turn: the code already held, the stored one if it is younger than
    // pendingInviteReuse, and last a new one from the service. The first two need no request and
    // go straight to waiting.
    if (!inviteCode_) {
        const std::optional<PendingInvite> pending = store_.load<PendingInvite>(pendingInviteKey);
        if (pending && clock_.now().since(pending->createdAt) < pendingInviteReuse)
            setInviteCode(pending->code);
    }
    if (inviteCode_) {
        startWaiting();
        co_return;
    }
    // Set only around the request to the service; createInvite tests it to turn away a second
    // call.
    setCreatingInvite(true);
    std::optional<QString> code;
    try {
        code = co_await service_->createInvite(name_.trimmed());
    } catch (...) {
    }
    // Cleared before the result is looked at, so that after a failure createInvite can be called
    // again.
    setCreatingInvite(false);
    if (!code) {
        setError(tr("Couldn't create an invite. Try again."));
        co_return;
    }
    setInviteCode(*code);
    // Stored with its time, so a later run of the app can take up the same code and measure its
    // age.
    store_.save(PendingInvite{*code, clock_.now()}, pendingInviteKey);
    startWaiting();
}

void OnboardingModel::startWaiting() {
    if (!inviteCode_)
        return;
    waitTask_ = launch(waitTask(*inviteCode_));
}

// Waits until a join request arrives, the task is cancelled, or the step or code changes. code is
// the task's own copy, so comparing it with inviteCode_ shows whether newCode has replaced it. A
// request ends the task; declineWork starts a new one.
Task<void> OnboardingModel::waitTask(QString code) {
    double retryIn = waitRetryFirst;
    for (;;) {
        QString failure;
        try {
            const Join join = co_await service_->waitForJoin(code, declined_);
            // Stored before the attention callback and the notification, so the request can be
            // answered whether or not those succeed.
            setPendingJoin(join);
            if (onAttention_)
                onAttention_();
            if (notifications_) {
                Notifications::Request request;
                request.identifier = QString::fromLatin1(joinNotificationId);
                request.title = tr("%1 wants to join ♡").arg(join.joinerName);
                request.body = tr("Open Velmarin and say yes.");
                request.sound = true;
                // A notification that cannot be posted must not count as a failed wait: the outer
                // handler would wait again although the request is already in pendingJoin_.
                // Cancelled is passed on so that the task still ends.
                try {
                    co_await notifications_->post(request);
                } catch (const Cancelled&) {
                    throw;
                } catch (...) {
                }
            }
            co_return;
        } catch (const Cancelled&) {
            co_return;
        } catch (...) {
            // Only the text is taken here, because a coroutine cannot co_await inside a handler;
            // the pause comes after it.
            failure = errorText(std::current_exception());
        }
        // The screen still says it is waiting for this code: keep the promise, with a bounded
        // back-off, for as long as the step and the code stay.
        if (step_ != Step::invite || inviteCode_ != code) {
            log(QStringLiteral("onboarding: wait for a join request FAILED: %1").arg(failure));
            co_return;
        }
        log(QStringLiteral("onboarding: wait for a join request FAILED: %1; waiting again in %2 s")
                .arg(failure)
                .arg(retryIn));
        try {
            co_await sleep(clock_, retryIn, Clock::Kind::Continuous);
        } catch (const Cancelled&) {
            co_return;
        }
        // A first pause of p is followed by 2p, 4p and so on until waitRetryMax caps it. retryIn
        // is local, so a newly started wait begins at waitRetryFirst again.
        retryIn = std::min(retryIn * 2, waitRetryMax);
        // The user may have left or asked for a new code during the pause, so both are tested
        // again before the next request.
        if (step_ != Step::invite || inviteCode_ != code)
            co_return;
    }
}

void OnboardingModel::approve() {
    if (!pendingJoin_ || !inviteCode_)
        return;
    // The join and the code are handed over as copies, so the work keeps the pair that was on
    // screen even if newCode runs meanwhile.
    run(QStringLiteral("approve join"), approveWork(*pendingJoin_, *inviteCode_));
}

Task<void> OnboardingModel::approveWork(Join join, QString code) {
    // If this throws, the lines below do not run: the request and the stored invite stay, runTask
    // shows the error, and the user can approve again.
    const Pairing pairing = co_await service_->approve(join, code);
    setPairing(pairing);
    // Replaces the stored invite with none, so a used code is not picked up by createInviteTask in
    // a later run.
    store_.save(std::optional<PendingInvite>(), pendingInviteKey);
    setPendingJoin(std::nullopt);
    go(Step::date);
}

void OnboardingModel::decline() {
    if (!pendingJoin_ || !inviteCode_)
        return;
    run(QStringLiteral("decline join"), declineWork(*pendingJoin_, *inviteCode_));
}

Task<void> OnboardingModel::declineWork(Join join, QString code) {
    co_await service_->decline(join, code);
    // Added once the refusal has gone through, and before startWaiting, because the new wait is
    // handed declined_; the other way round it could report the same request again.
    declined_.insert(join.joinerId);
    setPendingJoin(std::nullopt);
    startWaiting();
}

void OnboardingModel::newCode() {
    // The old code is given up now: a request for it that arrived while the new one is made
    // would otherwise be approved under the new code, a pairing its joiner never learns of.
    waitTask_ = {};
    // The code has to go from memory and from the store, since createInviteTask would otherwise
    // find the old one in either place.
    setInviteCode(std::nullopt);
    store_.save(std::optional<PendingInvite>(), pendingInviteKey);
    setInviteSentTo(std::nullopt);
    setPendingJoin(std::nullopt);
    // The refusals belonged to the old code; under the new one each joiner may ask again.
    declined_.clear();
    createInvite();
}

void OnboardingModel::copyCode() {
    if (!inviteCode_)
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(*inviteCode_);
}

std::optional<InviteMailRequest> OnboardingModel::inviteMailRequest() const {
    if (!inviteCode_)
        return std::nullopt;
    InviteMailRequest request;
    request.to = partnerEmail_.trimmed();
    request.name = name_.trimmed();
    request.code = *inviteCode_;
    request.lang = language_;
    request.beta = false;
    return request;
}

void OnboardingModel::sendInviteEmail() {
    if (!inviteCode_ || !canSendInvite())
        return;
    // The dereference holds because inviteMailRequest is empty only without a code, which was just
    // tested. The request is built now, so later typing in the address field changes neither the
    // mail nor the address shown as sent to.
    run(QStringLiteral("send invite email"), sendInviteWork(*inviteMailRequest()));
}

Task<void> OnboardingModel::sendInviteWork(InviteMailRequest request) {
    co_await mailer_->send(request);
    setInviteSentTo(request.to);
}

std::optional<QUrl> OnboardingModel::mailLink() const {
    if (!inviteCode_)
        return std::nullopt;
    const QString name = name_.trimmed();
    // One arg call with all four values replaces the markers in a single pass: a name containing
    // "%3" stays as typed, where chained calls would put the code in its place.
    const QString body = tr("%1 planned a surprise for you, sweetheart ♡\n"
                            "\n"
                            "A little place at the top of your screen where things from both of us arrive.\n"
                            "\n"
                            "1. Download Velmarin: %2\n"
                            "2. Open it, choose \"I Have an Invite Code\" and type: %3\n"
                            "\n"
                            "The code works for 24 hours.\n"
                            "\n"
                            "love, %4")
                             .arg(name, downloadPage_, *inviteCode_, name);
    // Values go in fully encoded, so "&", "=", "+" or "#" in a name cannot end a query item.
    const auto encoded = [](const QString& value) {
        return QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    // "Ann & Bo" enters the query as Ann%20%26%20Bo. The link names no recipient, so the address
    // is left to be chosen in the mail app.
    QUrlQuery query;
    query.setQueryItems({{QStringLiteral("subject"), encoded(tr("I planned a surprise for you ♡"))},
                         {QStringLiteral("body"), encoded(body)}});
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // The text is already encoded, and StrictMode refuses a malformed query instead of repairing
    // it; the validity test below catches that.
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

void OnboardingModel::useMailApp() {
    const std::optional<QUrl> link = mailLink();
    // Nothing on this computer handles mail links: the code can still be copied and sent.
    if (link && !openUrl_(*link))
        setError(tr("No mail app opened on this computer. Copy the code and send it to your love another way ♡"));
}

// --- join road ------------------------------------------------------------------------------

void OnboardingModel::lookUpCode() { run(QStringLiteral("look up code"), lookUpWork(typedCode_)); }

Task<void> OnboardingModel::lookUpWork(QString typed) {
    const Invite invite = co_await service_->lookUpInvite(typed, clock_.now());
    // Reached only when the lookup succeeded. A set foundInvite_ is what joinAndWait requires and
    // what makes back() stay within the join step.
    setFoundInvite(invite);
}

void OnboardingModel::joinAndWait() {
    if (!foundInvite_ || joinInFlight_)
        return;
    // Set before the work starts, so a second press and back() are blocked from the first moment.
    setJoinInFlight(true);
    run(QStringLiteral("join and wait for yes"), joinWork(typedCode_, *foundInvite_));
}

Task<void> OnboardingModel::joinWork(QString typed, Invite invite) {
    // The two stages fail differently. If the request cannot be sent, the found invite stays and
    // the user can try again at once; if the wait for the answer fails, the invite is dropped and
    // a code has to be looked up anew.
    try {
        co_await service_->join(typed, name_.trimmed());
    } catch (...) {
        setJoinInFlight(false);
        throw;
    }
    setAwaitingAnswer(true);
    try {
        const Pairing pairing = co_await service_->waitForApproval(typed, invite);
        setPairing(pairing);
        // The step changes before the flags fall. In the other order canGoBack would briefly be
        // true on the join step although the pairing is already made.
        go(Step::login);
        setAwaitingAnswer(false);
        setJoinInFlight(false);
    } catch (...) {
        setFoundInvite(std::nullopt);
        setAwaitingAnswer(false);
        setJoinInFlight(false);
        // Passed on to runTask, which logs the failure and sets the error text after the state
        // here has been reset.
        throw;
    }
}

void OnboardingModel::forgetInvite() {
    // While a request is in flight, joinWork decides what becomes of the found invite.
    if (joinInFlight_)
        return;
    setFoundInvite(std::nullopt);
    setError(std::nullopt);
}

} // namespace vm
