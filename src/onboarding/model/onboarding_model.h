#pragma once

// The engine of the first run: the step on screen, every value the onboarding screens show and
// every action they offer. It drives the pairing service until this machine holds a pairing,
// then hands over to the app shell through the finishing action.
//
// Main thread only. Every observed value has its own change signal, emitted only on a real
// change, and `changed()` follows every one of them (a view that redraws everything listens to
// that alone). Every "now" and sleep goes through the injected clock; the cloud, the desktop's
// notification centre, the login item, the invite mailer and the URL opener are injected too.
//
// Tasks: the account check, the labelled operations (run()) and the invite making run to their
// end and are bound to the model (they die with it); the wait for a join request and the watch
// of the notification setting are the only ones ever cancelled.

#include "pairing/pairing_records.h"
#include "pairing/pairing_service.h"
#include "platform/clock.h"
#include "platform/date.h"
#include "platform/task.h"
#include "store/local_store.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vm {

class Diagnostics;
class InviteMailer;
class LoginItem;
class Mailbox;
class Notifications;
struct InviteMailRequest;

class OnboardingModel : public QObject {
    Q_OBJECT

public:
    // The steps, in declaration order. The log writes a step as its case name (stepName).
    // `icloud` is the account step: here, whether Velmarin's cloud service accepts this install.
    enum class Step { welcome, icloud, name, invite, join, date, notifications, login, done };
    Q_ENUM(Step)

    // Timings, in seconds.
    static constexpr double pendingInviteReuse = 86340; // a stored invite younger than this is reused
    static constexpr double settingsWatchEvery = 1;     // the watch of the notification setting
    // A failed wait for a join request starts again after this, doubling up to the maximum.
    static constexpr double waitRetryFirst = 3;
    static constexpr double waitRetryMax = 60;
    static constexpr const char* joinNotificationId = "velmarin.join";
    static constexpr const char* myNameKey = "myName";

    // What the model is built from. The mailbox, the notification centre, and the login item and
    // mailer when given, must outlive the model.
    struct Environment {
        Environment(LocalStore s, Mailbox* m) : store(std::move(s)), mailbox(m) {}
        LocalStore store;
        Mailbox* mailbox = nullptr;
        std::function<void()> onFinished;             // the done step's action
        Notifications* notifications = nullptr;       // the desktop's notification centre
        LoginItem* loginItem = nullptr;               // none: LoginItem::standard()
        InviteMailer* mailer = nullptr;               // none: HTTP to inviteServiceURL()
        Clock* clock = &Clock::system();
        Diagnostics* diagnostics = nullptr;           // none: Diagnostics::shared()
        PairingService::RandomSource random;          // none: the system's secure source
        std::function<bool(const QUrl&)> openUrl;     // none: the desktop's URL opener
        QString language;                             // the mail's "lang"; empty: the running one
        QString downloadPage;                         // empty: the build setting
    };

    explicit OnboardingModel(Environment env, QObject* parent = nullptr);
    ~OnboardingModel() override;

    static QString stepName(Step step);

    // --- Observed values ------------------------------------------------------------------
    Step step() const { return step_; }
    bool joining() const { return joining_; }
    const QString& name() const { return name_; }
    const QString& typedCode() const { return typedCode_; }
    Date togetherSince() const { return togetherSince_; }
    const std::optional<QString>& inviteCode() const { return inviteCode_; }
    const std::optional<Invite>& foundInvite() const { return foundInvite_; }
    bool awaitingAnswer() const { return awaitingAnswer_; }
    const std::optional<Join>& pendingJoin() const { return pendingJoin_; }
    const std::optional<Pairing>& pairing() const { return pairing_; }
    const std::optional<QString>& error() const { return error_; }
    bool isWorking() const { return isWorking_; }
    bool opensAtLogin() const { return opensAtLogin_; }
    const QString& partnerEmail() const { return partnerEmail_; }
    const std::optional<QString>& inviteSentTo() const { return inviteSentTo_; }
    bool notificationsOff() const { return notificationsOff_; }
    // The service address typed on the cloud step, as typed (starts as the address in use).
    const QString& typedAddress() const { return typedAddress_; }
    // An invite is being made (the invite panel's spinner).
    bool isCreatingInvite() const { return creatingInvite_; }
    // The join request is being sent or answered: the join step offers no Back meanwhile.
    bool isJoinInFlight() const { return joinInFlight_; }

    // The fields the screens edit (two-way bindings).
    void setName(const QString& name);
    void setTypedCode(const QString& code);
    void setTogetherSince(Date date);
    void setPartnerEmail(const QString& email);
    void setTypedAddress(const QString& address);

    // --- Plain values ---------------------------------------------------------------------
    Date stepStarted() const { return stepStarted_; }
    const QSet<QString>& declined() const { return declined_; }
    const LocalStore& store() const { return store_; }
    PairingService& service() { return *service_; }
    bool isWaitingForJoin() const;   // the inviter's wait runs
    bool isWatchingSettings() const; // the one-second watch of the notification setting runs
    static constexpr Step start = Step::welcome;

    // Called when a join request arrives (the app shell brings the window to the front).
    void setOnAttention(std::function<void()> action) { onAttention_ = std::move(action); }

    // --- Derived values -------------------------------------------------------------------
    // The partner's name from the pairing, else the found inviter's, else "your love"; lower case.
    QString partnerName() const;
    // The progress dots: six steps on the joiner's road, seven on the inviter's.
    QList<Step> progressSteps() const;
    // The e-mail address holds "@" and "." and no labelled operation runs.
    bool canSendInvite() const;
    // Whether the step's Back action is offered now, and that action (nothing when none).
    bool canGoBack() const;
    void back();

    // --- Steps and transitions ------------------------------------------------------------
    // The only way the step changes; clears the error and runs the step's entry action.
    void go(Step target);
    // Asks Velmarin's cloud service for this install's account (the name is the log's and the step's).
    void checkICloud();   // "Get Started", "Try Again"
    // The cloud's address the account check goes to (the environment's, the stored one or the
    // build setting's: cloudURL()).
    QUrl serviceAddress() const;
    // The cloud step's "Connect": keeps the typed address as the service's address from now on
    // and checks the account there at once; an address that is no http(s) base only says so.
    void useTypedAddress();
    void startJoining();  // "I Have an Invite Code"
    void backToStart();   // Back on icloud and name
    // Runs a labelled, timed, logged operation; its failure becomes the error.
    void run(const QString& label, Task<void> work);
    // The text shown for a failure of a labelled operation.
    static QString userMessage(const std::exception& error);
    static QString userMessage(const std::exception_ptr& error);

    // Notifications step.
    void checkNotificationStatus();
    void requestPermission(); // "Allow Notifications": asks the notification centre
    // "Ask Again" after a refusal: our own question once more (the desktop has no settings pane
    // for it); a yes is seen by the watch, which moves on.
    void askAgain();
    void handlePermission(bool granted);
    void watchSettings();

    // Login step and date step.
    void setOpensAtLogin(bool on);
    void storeTogetherSince(); // date step "Continue": keeps the date, goes to login
    void skipDate();           // "Skip for Now"
    void finish();             // "Done": the finishing action

    // --- Invite road ----------------------------------------------------------------------
    void createInvite();
    void startWaiting();
    void approve();
    void decline();
    void newCode();
    void copyCode();
    void sendInviteEmail();
    void useMailApp();
    // The invite mail's request and the mail app's link, from the values now; none without a code.
    std::optional<InviteMailRequest> inviteMailRequest() const;
    std::optional<QUrl> mailLink() const;

    // --- Join road ------------------------------------------------------------------------
    void lookUpCode();
    void joinAndWait();
    void forgetInvite();

signals:
    void stepChanged(vm::OnboardingModel::Step step);
    void joiningChanged();
    void nameChanged();
    void typedCodeChanged();
    void togetherSinceChanged();
    void inviteCodeChanged();
    void foundInviteChanged();
    void awaitingAnswerChanged();
    void pendingJoinChanged();
    void pairingChanged();
    void errorChanged();
    void isWorkingChanged();
    void opensAtLoginChanged();
    void partnerEmailChanged();
    void typedAddressChanged();
    void inviteSentToChanged();
    void notificationsOffChanged();
    void creatingInviteChanged();
    void joinInFlightChanged();
    // After any of the above.
    void changed();

private:
    struct Private;

    void logStepChange(Step from);
    void log(const QString& text);
    void logMetric(const QString& text, const QString& name, double ms, std::optional<QString> detail);
    void setError(std::optional<QString> error);
    void setWorking(bool working);
    void setJoining(bool joining);
    void setInviteCode(std::optional<QString> code);
    void setFoundInvite(std::optional<Invite> invite);
    void setAwaitingAnswer(bool awaiting);
    void setPendingJoin(std::optional<Join> join);
    void setPairing(std::optional<Pairing> pairing);
    void setOpensAtLoginValue(bool on);
    void setInviteSentTo(std::optional<QString> address);
    void setNotificationsOff(bool off);
    void setCreatingInvite(bool creating);
    void setJoinInFlight(bool inFlight);
    Step next() const; // after the notifications step
    double elapsedMs(double since) const;
    TaskHandle launch(Task<void> task);

    Task<void> checkICloudTask();
    Task<void> runTask(QString label, Task<void> work);
    Task<void> permissionTask();
    Task<void> askAgainTask();
    Task<void> watchTask();
    Task<void> createInviteTask();
    Task<void> waitTask(QString code);
    Task<void> approveWork(Join join, QString code);
    Task<void> declineWork(Join join, QString code);
    Task<void> sendInviteWork(InviteMailRequest request);
    Task<void> lookUpWork(QString typed);
    Task<void> joinWork(QString typed, Invite invite);

    LocalStore store_;
    Mailbox& mailbox_;
    Clock& clock_;
    Diagnostics& diagnostics_;
    Notifications* notifications_;
    LoginItem& loginItem_;
    std::unique_ptr<Private> d_; // the owned mailer and its network access
    InviteMailer* mailer_;
    std::unique_ptr<PairingService> service_;
    std::function<void()> onFinished_;
    std::function<void()> onAttention_;
    std::function<bool(const QUrl&)> openUrl_;
    QString language_;
    QString downloadPage_;

    Step step_ = start;
    double stepStartedUptime_ = 0; // continuous clock, for the time spent in a step
    Date stepStarted_;
    bool joining_ = false;
    QString name_;
    QString typedCode_;
    Date togetherSince_;
    std::optional<QString> inviteCode_;
    std::optional<Invite> foundInvite_;
    bool awaitingAnswer_ = false;
    std::optional<Join> pendingJoin_;
    QSet<QString> declined_;
    std::optional<Pairing> pairing_;
    std::optional<QString> error_;
    bool isWorking_ = false;
    int running_ = 0; // labelled operations and account checks in flight
    bool opensAtLogin_ = false;
    QString partnerEmail_;
    std::optional<QString> inviteSentTo_;
    bool notificationsOff_ = false;
    QString typedAddress_;
    bool creatingInvite_ = false;
    bool joinInFlight_ = false;

    // Bound to this object: destroyed first, so no task outlives the fields it uses.
    std::unique_ptr<QObject> taskContext_;
    ScopedTask waitTask_;
    ScopedTask settingsWatch_;
};

} // namespace vm
