/*
 * Builds the couple state from what the local store kept, and holds the setters, delivery statuses
 * and log entry that the class's actions and sync rely on. create() checks the mailbox, the
 * pairing and the keys in that order, and only then runs the private constructor, which restores
 * the outboxes, banner and hiding before it launches a task. The setters compare, assign and then
 * emit, so a slot already reads the new value. Kept photos arrive later from another thread, and
 * give way to any photo set meanwhile.
 */
#include "state/app_state.h"

#include "mailbox/mailbox.h"
#include "platform/off_thread.h"
#include "model/constants.h"
#include "state/image_bytes.h"
#include "state/live_bell_room.h"
#include "store/sealing.h"

#include <QFile>

#include <stdexcept>

namespace vm {

namespace {

// These names are the store's record keys: after a rename, load() would no longer find what was
// saved before. clearBanner() spells out "banner" itself, so the two must stay alike.
const QString kPairing = QStringLiteral("pairing");
const QString kMyOutbox = QStringLiteral("myOutbox");
const QString kSavedOutbox = QStringLiteral("savedOutbox");
const QString kBanner = QStringLiteral("banner");

// A missing or unreadable file gives the same empty bytes as an empty one, so the decoder has to
// cope with empty input.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

// A missing mailbox is a caller's mistake and throws; the expected failures come back as a
// CreateError with no state.
AppState::Created AppState::create(Environment env) {
    if (!env.mailbox)
        throw std::invalid_argument("the couple state needs a mailbox");
    std::optional<Pairing> pairing = env.store.load<Pairing>(kPairing);
    if (!pairing)
        return {nullptr, CreateError::notPaired};
    std::optional<PrivateKey> mine;
    try {
        // Only a KeychainError becomes keyUnavailable; any other exception leaves create(). The
        // optional lets the key be made inside the try and still be used after it.
        mine.emplace(env.store.privateKey());
    } catch (const KeychainError&) {
        return {nullptr, CreateError::keyUnavailable};
    }
    std::optional<SymmetricKey> key;
    try {
        // Needs all three parts: this machine's private key, the partner's key and the pairing
        // code. Any failure here is put down to the stored pairing, since the private key was
        // already read.
        key.emplace(pairKey(*mine, pairing->partnerKey, pairing->code));
    } catch (const std::exception&) {
        return {nullptr, CreateError::badPairing};
    }
    // The constructor is private, out of make_unique's reach, hence the plain new.
    return {std::unique_ptr<AppState>(new AppState(env, std::move(*pairing), std::move(*key))),
            std::nullopt};
}

// The mailbox and the clock are kept as references, so both pointers must be set and their objects
// must outlive the state. Restored values are mostly assigned directly, without signals, as
// nothing can be connected yet.
AppState::AppState(Environment& env, Pairing pairing, SymmetricKey key)
    : pairing_(std::move(pairing)),
      key_(std::move(key)),
      mailbox_(*env.mailbox),
      store_(env.store),
      photos_(env.photosFolder),
      who_(env.who),
      clock_(*env.clock),
      diagnostics_(env.diagnostics ? *env.diagnostics : Diagnostics::shared()),
      taskContext_(std::make_unique<QObject>()) {
    if (env.liveRoom) {
        // Reads the members key_ and pairing_, because the parameters of the same meaning have
        // been moved from by now.
        live_ = env.makeLiveRoom ? env.makeLiveRoom(key_, pairing_.role)
                                 : makeWebSocketLiveRoom(key_, pairing_.role, liveRoomURL(store_.defaults()), clock_);
    }

    myOutbox_ = store_.load<Outbox>(kMyOutbox).value_or(Outbox{});
    savedOutbox_ = store_.load<Outbox>(kSavedOutbox).value_or(Outbox{});
    savedReceipts_ = Receipts(savedOutbox_);

    banner_ = store_.load<Message>(kBanner);
    bannerStartedAt_ = store_.bannerStartedAt();
    // A "three" banner that started 91 seconds ago is dropped, one at exactly 90 stays, and one
    // with no recorded start stays too. Banner and start go together, in memory and in the store,
    // or the old start would count against the next banner.
    if (banner_ && banner_->mode == BannerMode::three && bannerStartedAt_ &&
        now().since(*bannerStartedAt_) > bannerExpiry) {
        banner_.reset();
        store_.save<Message>(std::nullopt, kBanner);
        bannerStartedAt_.reset();
        store_.setBannerStartedAt(std::nullopt);
    }

    // A hiding that ran out while the app was closed is not resumed. The outbox's awayUntil goes
    // as well, or the next upload would still carry the old time.
    if (auto until = store_.hiddenUntil(); until && *until > now())
        hiddenUntil_ = until;
    else
        myOutbox_.awayUntil.reset();

    // The store's own date wins over the copy in the outbox; with none stored, the outbox keeps
    // what it had.
    togetherSince_ = store_.togetherSince();
    if (togetherSince_)
        myOutbox_.togetherSince = togetherSince_;

    setShowsMoodWord(store_.showsMoodWord());

    // Views show their placeholder until the kept photos arrive.
    launch(loadKeptPhotos(env.decodeKeptPhoto ? env.decodeKeptPhoto : [](const QByteArray& bytes) {
        // Kept before this build checked photos: one too large or of another kind is not shown.
        return decodePartnerPhoto(bytes).image;
    }));
}

Task<void> AppState::loadKeptPhotos(std::function<QImage(const QByteArray&)> decode) {
    const QString mine = photos_.filePath(false);
    const QString partner = photos_.filePath(true);
    // Named, not a temporary of the co_await: g++ 12 destroys such temporaries twice.
    auto loading = offThread([decode, mine, partner] {
        // Runs off the main thread, so it uses only the captured copies and never touches the
        // state's fields.
        return std::pair{decode(readFile(mine)), decode(readFile(partner))};
    }, clock_);
    auto [myPhoto, partnerPhoto] = co_await loading;
    if (myPhoto_.isNull())
        setMyPhoto(std::move(myPhoto));
    if (partnerPhoto_.isNull())
        setPartnerPhoto(std::move(partnerPhoto));
}

AppState::~AppState() {
    // Tasks first: they may be parked inside the mailbox or a sleep, holding this state.
    taskContext_.reset();
}

TaskHandle AppState::launch(Task<void> task) { return spawn(std::move(task), taskContext_.get()); }

// --- Observable setters ----------------------------------------------------------------------

void AppState::setShowsMoodWord(bool value) {
    store_.setShowsMoodWord(value);
    if (value == showsMoodWord_)
        return;
    showsMoodWord_ = value;
    emit showsMoodWordChanged();
}

void AppState::setTogetherSinceValue(std::optional<Date> value) {
    if (value == togetherSince_)
        return;
    togetherSince_ = value;
    emit togetherSinceChanged();
}

void AppState::setMyOutbox(Outbox value) {
    if (value == myOutbox_)
        return;
    myOutbox_ = std::move(value);
    emit myOutboxChanged();
}

void AppState::setPartnerOutbox(Outbox value) {
    if (value == partnerOutbox_)
        return;
    partnerOutbox_ = std::move(value);
    emit partnerOutboxChanged();
}

void AppState::setBanner(std::optional<Message> value) {
    if (value == banner_)
        return;
    banner_ = std::move(value);
    emit bannerChanged();
}

void AppState::setBannerStartedAt(std::optional<Date> date) {
    // Written before the comparison, so an unchanged date still reaches the store.
    store_.setBannerStartedAt(date);
    if (date == bannerStartedAt_)
        return;
    bannerStartedAt_ = date;
    emit bannerStartedAtChanged();
}

void AppState::setUnseen(std::set<NotchTab> value) {
    if (value == unseen_)
        return;
    unseen_ = std::move(value);
    emit unseenChanged();
}

void AppState::addUnseen(NotchTab tab) {
    // Works on a copy: inserting into unseen_ directly would leave setUnseen() no difference to
    // see, and no signal would fire.
    auto next = unseen_;
    next.insert(tab);
    setUnseen(std::move(next));
}

void AppState::setHiddenUntil(std::optional<Date> value) {
    if (value == hiddenUntil_)
        return;
    hiddenUntil_ = value;
    emit hiddenUntilChanged();
}

void AppState::setPartnerPhoto(QImage value) {
    // When just one of the two is null, the pixel comparison is skipped. Two separate images with
    // equal content count as the same and emit nothing.
    if (value.isNull() == partnerPhoto_.isNull() && value == partnerPhoto_)
        return;
    partnerPhoto_ = std::move(value);
    emit partnerPhotoChanged();
}

void AppState::setMyPhoto(QImage value) {
    if (value.isNull() == myPhoto_.isNull() && value == myPhoto_)
        return;
    myPhoto_ = std::move(value);
    emit myPhotoChanged();
}

void AppState::setSavedOutbox(Outbox value) {
    if (value == savedOutbox_)
        return;
    savedOutbox_ = std::move(value);
    emit savedOutboxChanged();
}

void AppState::storeMyOutbox() { store_.save<Outbox>(myOutbox_, kMyOutbox); }

// --- Derived values --------------------------------------------------------------------------

DeliveryStatus AppState::emojiStatus() const {
    // Compares running counts, not single emojis. With 5 sent: 4 saved means sending; 5 saved and
    // 3 seen by the partner means sent; 5 saved and 5 seen means delivered.
    const qint64 n = myOutbox_.emojisSent;
    if (n <= 0)
        return DeliveryStatus::none;
    if (savedOutbox_.emojisSent < n)
        return DeliveryStatus::sending;
    if (partnerOutbox_.seenEmojis >= n)
        return DeliveryStatus::delivered;
    return DeliveryStatus::sent;
}

namespace {
template <class T>
std::optional<QUuid> idOf(const std::optional<T>& item) {
    if (item)
        return item->id;
    return std::nullopt;
}
} // namespace

DeliveryStatus AppState::photoStatus() const {
    return deliveryStatus(idOf(myOutbox_.photo), idOf(savedOutbox_.photo), partnerOutbox_.seenPhotoId);
}

DeliveryStatus AppState::noteStatus() const {
    return deliveryStatus(idOf(myOutbox_.message), idOf(savedOutbox_.message),
                          partnerOutbox_.seenMessageId);
}

std::optional<Message> AppState::visibleBanner() const {
    // Asks the clock instead of only whether hiddenUntil_ is set, so the banner may show from the
    // moment the time passes, even before the return task has run.
    if (hiddenUntil_ && *hiddenUntil_ > now())
        return std::nullopt;
    return banner_;
}

std::optional<AppState::PartnerStatus> AppState::partnerStatus(const Outbox& o, Date now) {
    // Hiding is checked first, so a partner who is both hidden and long silent reads as hidden. A
    // distant-future end leaves `until` empty. Otherwise a heartbeat 901 seconds old means asleep,
    // while one of exactly 900, or none at all, gives no status.
    if (o.awayUntil && *o.awayUntil > now) {
        PartnerStatus::Hidden hidden;
        if (*o.awayUntil != Date::distantFuture())
            hidden.until = o.awayUntil;
        return PartnerStatus{hidden};
    }
    if (o.lastSeen && now.since(*o.lastSeen) > asleepAfter)
        return PartnerStatus{PartnerStatus::Asleep{*o.lastSeen}};
    return std::nullopt;
}

// --- Logging ---------------------------------------------------------------------------------

Metric AppState::metric(Metric::Kind kind, const QString& name, double ms,
                        std::optional<QString> detail) const {
    Metric m;
    m.at = now();
    m.owner = pairing_.myId;
    m.kind = kind;
    m.name = name;
    m.ms = ms;
    m.detail = std::move(detail);
    return m;
}

void AppState::log(const QString& text, std::optional<Metric> metric) {
    if (metric)
        metric->owner = pairing_.myId;
    diagnostics_.log(text, who_, std::move(metric));
}

} // namespace vm
