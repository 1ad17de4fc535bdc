#pragma once

// The couple state of one paired machine: this side's outbox and the partner's as last fetched,
// the settings that go with them, and the engine that keeps the two in step through the mailbox
// (a poll loop, one sync at a time, single-flight uploads and debounced sends).
//
// Main thread only. Every observable value has a change signal that fires only when the value
// really changed; views read the values and change the state only through the actions below.
// Every "now" and every sleep goes through the injected Clock.

#include "model/outbox.h"
#include "model/pet.h"
#include "model/whisper.h"
#include "pairing/pairing_records.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/task.h"
#include "state/live_room.h"
#include "model/notch_tab.h"
#include "state/sync_source.h"
#include "store/diagnostics.h"
#include "store/local_store.h"
#include "store/photo_cache.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <variant>

namespace vm {

class Mailbox;

class AppState : public QObject {
    Q_OBJECT

public:
    // Timings of the engine, in seconds.
    static constexpr double boostLength = 600;
    static constexpr double activityWindow = 180;
    static constexpr double heartbeatEvery = 300;
    static constexpr double tick = 1;
    static constexpr double boostedInterval = 2;
    static constexpr double activeInterval = 3;
    static constexpr double partnerHereInterval = 15;
    static constexpr double bannerExpiry = 90;      // a "three" banner older than this is dropped
    static constexpr double asleepAfter = 900;      // a partner silent this long is asleep
    static constexpr double emojiGapPartnerHere = 1;
    static constexpr double emojiGap = 3;
    static constexpr double receiptsQuiet = 1;
    static constexpr double wallClockRecheck = 60; // a timed hiding looks at the wall clock again
    static constexpr int recentEmojisKept = 24;
    static constexpr int petCareKept = 12;

    // What the closed notch says about the partner.
    struct PartnerStatus {
        struct Hidden {
            std::optional<Date> until; // none: until the partner comes back
            friend bool operator==(const Hidden&, const Hidden&) = default;
        };
        struct Asleep {
            Date since; // the partner's last heartbeat
            friend bool operator==(const Asleep&, const Asleep&) = default;
        };
        std::variant<Hidden, Asleep> value;
        friend bool operator==(const PartnerStatus&, const PartnerStatus&) = default;
    };

    // Partner emojis that arrived while this side was hidden.
    struct HeldEmojis {
        qint64 count = 0;
        QList<SentEmoji> emojis; // the last 24 of them
    };

    using EmojisArrived = std::function<void(qint64 count, const QList<SentEmoji>& emojis)>;

    // What the couple state is built from. The mailbox must outlive the state.
    struct Environment {
        Environment(LocalStore s, Mailbox* m) : store(std::move(s)), mailbox(m) {}
        LocalStore store;
        Mailbox* mailbox = nullptr;
        QString photosFolder;
        QString who = QStringLiteral("me"); // the side tag of every log line
        bool liveRoom = true;
        Clock* clock = &Clock::system();
        Diagnostics* diagnostics = nullptr; // none: Diagnostics::shared()
        // Makes the live room from the pair key and this side's role; none: the websocket bell
        // at the app's live-room address.
        std::function<std::unique_ptr<LiveRoom>(const SymmetricKey&, Pairing::Role)> makeLiveRoom;
        // Decodes a kept photo file's bytes; called off the main thread. None: decodePartnerPhoto.
        std::function<QImage(const QByteArray& bytes)> decodeKeptPhoto;
    };

    // Why create() made no state.
    enum class CreateError {
        notPaired,      // no pairing stored, or one that does not decode
        keyUnavailable, // this machine's key can't be read or kept right now (a keyring still
                        // locked at login, say): the pairing stands, try again later
        badPairing,     // the stored pairing makes no pair key (a malformed partner key)
    };
    // The outcome of create(): exactly one of `state` and `error` is set.
    struct Created {
        std::unique_ptr<AppState> state;
        std::optional<CreateError> error;
        explicit operator bool() const { return state != nullptr; }
    };
    // The couple state of this machine's pairing. The environment's mailbox must be set.
    static Created create(Environment env);
    ~AppState() override;

    // --- Observable values ----------------------------------------------------------------
    const Pairing& pairing() const { return pairing_; }
    const std::optional<Date>& togetherSince() const { return togetherSince_; }
    bool showsMoodWord() const { return showsMoodWord_; }
    // Every assignment is written to the store, equal or not.
    void setShowsMoodWord(bool value);
    const Outbox& myOutbox() const { return myOutbox_; }
    const Outbox& partnerOutbox() const { return partnerOutbox_; }
    const std::optional<Message>& banner() const { return banner_; }
    const std::optional<Date>& bannerStartedAt() const { return bannerStartedAt_; }
    const std::set<NotchTab>& unseen() const { return unseen_; }
    const std::optional<Date>& hiddenUntil() const { return hiddenUntil_; }
    const QImage& partnerPhoto() const { return partnerPhoto_; } // null: none
    const QImage& myPhoto() const { return myPhoto_; }           // null: none
    const Outbox& savedOutbox() const { return savedOutbox_; }

    // --- Plain values ---------------------------------------------------------------------
    const std::optional<NotchTab>& visibleTab() const { return visibleTab_; }
    bool isNotchOpen() const { return isNotchOpen_; }
    // The notch view reports the notch closing here (opening goes through notchOpened()).
    void setNotchOpen(bool open) { isNotchOpen_ = open; }
    const std::optional<HeldEmojis>& heldEmojis() const { return heldEmojis_; }
    const Receipts& savedReceipts() const { return savedReceipts_; }
    bool isSyncing() const { return isSyncing_; }
    std::optional<SyncSource> queuedSync() const { return queuedSync_; }
    bool hasFetchedPartner() const { return hasFetchedPartner_; }
    std::optional<Date> boostUntil() const { return boostUntil_; }
    std::optional<Date> lastActivity() const { return lastActivity_; }
    Date lastCheck() const { return lastCheck_; }
    bool isSaving() const { return isSaving_; }
    bool isStarted() const { return started_; }
    LocalStore& store() { return store_; }
    const PhotoCache& photos() const { return photos_; }
    const QString& who() const { return who_; }
    LiveRoom* live() const { return live_.get(); }
    Mailbox& mailbox() const { return mailbox_; }
    Clock& clock() const { return clock_; }

    // Called with newly arrived partner emojis (count, at most the last 24 of them).
    void setOnEmojisArrived(EmojisArrived callback) { onEmojisArrived_ = std::move(callback); }
    // Called after hiding and after showing again.
    void setOnHiddenChanged(std::function<void()> callback) { onHiddenChanged_ = std::move(callback); }

    // --- Derived values -------------------------------------------------------------------
    DeliveryStatus emojiStatus() const;
    DeliveryStatus photoStatus() const;
    DeliveryStatus noteStatus() const;
    // The partner's whisper the closed notch may show now: none while hidden.
    std::optional<Message> visibleBanner() const;
    static std::optional<PartnerStatus> partnerStatus(const Outbox& partner, Date now);
    // The shared pet from both outboxes, none before either side adopted.
    std::optional<Pet> pet() const { return Pet::from(myOutbox_, partnerOutbox_); }
    // How long the poll loop lets pass between two syncs now, in seconds.
    double checkInterval() const;

    // --- Engine ---------------------------------------------------------------------------
    // Starts the boost, the live room and the poll loop, once.
    void start();
    // Asks for a sync; one asked for while a sync runs waits for it (the last request wins).
    void requestSync(SyncSource source);

    // --- Actions --------------------------------------------------------------------------
    void sendEmoji(const QString& emoji, EmojiMode mode);
    // False when the text breaks the whisper rules; nothing changes then.
    bool sendNote(const QString& text, BannerMode mode);
    // The prepared JPEG; true when it was uploaded, kept and the outbox saved. Sends run one at
    // a time: an overlapping call waits for the one before it.
    Task<bool> sendPhoto(QByteArray jpeg);
    void setMood(const std::optional<QString>& mood);
    void adoptPet(PetKind kind, const QString& name);
    void care(PetCare care);
    void setPetLook(std::optional<PetCoat> coat, std::optional<PetAccessory> accessory);
    void setTogetherSince(Date date);
    void hide(Date until);
    void showAgain();
    void notchOpened();
    void setVisibleTab(std::optional<NotchTab> tab);
    void bannerAppeared();
    void setBannerStartedAt(std::optional<Date> date);
    // The banner has finished scrolling: it goes, with its start.
    void clearBanner();

    // --- Uploads (also used by the sync) ---------------------------------------------------
    // Uploads the outbox; one upload at a time, repeated while the content keeps changing.
    Task<void> save();
    // Uploads the receipts; one upload at a time, repeated while they keep changing.
    Task<void> saveReceipts();
    // One sync; never fails to its caller.
    Task<void> runSync(SyncSource source);

    // The couple state's logging entry: a metric gets this machine's id as its owner.
    void log(const QString& text, std::optional<Metric> metric = std::nullopt);

signals:
    void togetherSinceChanged();
    void showsMoodWordChanged();
    void myOutboxChanged();
    void partnerOutboxChanged();
    void bannerChanged();
    void bannerStartedAtChanged();
    void unseenChanged();
    void hiddenUntilChanged();
    void partnerPhotoChanged();
    void myPhotoChanged();
    void savedOutboxChanged();

private:
    AppState(Environment& env, Pairing pairing, SymmetricKey key);

    // Observable setters: store the value, notify only when it changed.
    void setTogetherSinceValue(std::optional<Date> value);
    void setMyOutbox(Outbox value);
    void setPartnerOutbox(Outbox value);
    void setBanner(std::optional<Message> value);
    void setUnseen(std::set<NotchTab> value);
    void setHiddenUntil(std::optional<Date> value);
    void setPartnerPhoto(QImage value);
    void setMyPhoto(QImage value);
    void setSavedOutbox(Outbox value);

    // Changes this side's outbox through fn and notifies when it changed.
    template <class Fn>
    void changeMyOutbox(Fn&& fn) {
        Outbox next = myOutbox_;
        fn(next);
        setMyOutbox(std::move(next));
    }
    void storeMyOutbox();
    void addUnseen(NotchTab tab);

    Date now() const { return clock_.now(); }
    // Monotonic seconds, for measuring how long something took.
    double uptime() const { return clock_.uptime(Clock::Kind::Continuous); }
    Metric metric(Metric::Kind kind, const QString& name, double ms, std::optional<QString> detail) const;

    // Engine internals.
    Task<void> pollLoop();
    Task<void> syncSteps(SyncSource source);
    // The steps of one sync, in their order. The fetch gives the partner's outbox merged with
    // their receipts, or none when there is nothing to take (said in the log); each taking of
    // something new gives the words the sync's log line has for it.
    Task<std::optional<Outbox>> fetchPartnerOutbox(SyncSource source, const QString& tag, double started);
    void noticePartnerLaunch(const Outbox& merged, const Outbox& old, const QString& tag);
    void takeTogetherSince(const Outbox& merged, const QString& tag);
    QStringList petAndMoodChanges(const Outbox& merged, const Outbox& old);
    std::optional<QString> takeEmojis(const Outbox& merged, SyncSource source);
    std::optional<QString> takeWhisper(const Outbox& merged, SyncSource source);
    Task<std::optional<QString>> takePhoto(const Outbox& merged, SyncSource source);
    Task<void> emojiSaveTask(double delay);
    Task<void> receiptsQuietTask();
    Task<void> returnTaskBody(Date until);
    void startSync(SyncSource source);
    void finishSync();
    Task<bool> downloadPartnerPhoto();
    // The photos kept from the last run, read and decoded off the main thread; one sent or
    // downloaded meanwhile is newer and stays.
    Task<void> loadKeptPhotos(std::function<QImage(const QByteArray&)> decode);
    void noticeDeliveries(const Outbox& old, const Outbox& now, SyncSource source);
    void recordArrival(const QString& name, Date sentAt, SyncSource source);
    Task<void> uploadOutbox();
    Task<void> uploadReceipts();
    // One upload to the mailbox: its failure text (empty when it worked) and how long it took.
    struct Upload {
        QString failure;
        double seconds = 0;
    };
    Task<Upload> timedUpload(Task<void> call);
    void scheduleEmojiSave();
    void scheduleReceiptsSave();
    void scheduleReturn();
    // Starts a task that uploads the outbox; not held anywhere but dies with the state.
    void saveSoon();
    // Starts a task bound to this state's lifetime.
    TaskHandle launch(Task<void> task);

    Pairing pairing_;
    std::optional<Date> togetherSince_;
    bool showsMoodWord_ = true;
    Outbox myOutbox_;
    Outbox partnerOutbox_;
    std::optional<Message> banner_;
    std::optional<Date> bannerStartedAt_;
    std::set<NotchTab> unseen_;
    std::optional<NotchTab> visibleTab_;
    std::optional<Date> hiddenUntil_;
    QImage partnerPhoto_;
    QImage myPhoto_;
    Outbox savedOutbox_;
    EmojisArrived onEmojisArrived_;
    std::function<void()> onHiddenChanged_;
    std::optional<HeldEmojis> heldEmojis_;
    SymmetricKey key_;
    Mailbox& mailbox_;
    LocalStore store_;
    PhotoCache photos_;
    QString who_;
    Clock& clock_;
    Diagnostics& diagnostics_;
    Date lastEmojiSave_ = Date::distantPast();
    Receipts savedReceipts_;
    bool started_ = false;
    bool isSyncing_ = false;
    std::optional<SyncSource> queuedSync_;
    bool hasFetchedPartner_ = false;
    std::optional<Date> boostUntil_;
    bool isNotchOpen_ = false;
    std::optional<Date> lastActivity_;
    Date lastCheck_ = Date::distantPast();
    bool isSaving_ = false;
    bool saveAgain_ = false;
    bool isSavingReceipts_ = false;
    bool emojiSaveWaiting_ = false;    // a debounced emoji upload waits to start
    bool receiptsSaveWaiting_ = false; // a receipts upload waits out the quiet period
    bool receiptsAgain_ = false;
    std::unique_ptr<LiveRoom> live_;
    TaskGate photoGate_;

    // Every task of the state is bound to this object, destroyed first when the state goes, so
    // no task outlives the fields it uses.
    std::unique_ptr<QObject> taskContext_;
    ScopedTask syncTask_;   // the poll loop
    ScopedTask returnTask_; // ends a timed hiding
};

} // namespace vm

namespace vm {

// The newest `keep` care actions, oldest first, and the newest feeding besides when it would
// fall out: readers take any length, and a pet whose last feeding was dropped would read as
// starving.
QList<PetAction> keepCare(QList<PetAction> care, qsizetype keep);

} // namespace vm
