// Two couple states on two stores and two cloud accounts, paired through the pairing service,
// talking through the real velmarin-cloud and its live room on loopback.

#include "mailbox/cloud_store.h"
#include "model/whisper.h"
#include "kit/tickers.h"
#include "pairing/pairing_service.h"
#include "pet/adoption.h"
#include "pet/pet_controls.h"
#include "pet/pet_home.h"
#include "pet/pet_tab.h"
#include "state/app_state.h"
#include "store/diagnostics.h"
#include "store/local_store.h"
#include "cloud_process/cloud_process.h"
#include "pages/emoji/emoji_page.h"
#include "pages/photo/photo_page.h"
#include "pages/whispers/whispers_page.h"
#include "state/photo_send.h"
#include "model/calendar.h"
#include "support/local_hour.h"
#include "testing/mailbox/cloud_mailbox.h"
#include "testing/state/couple.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace vm::test {
namespace {

// Network answers arrive in real time; waits are bounded by events, never fixed sleeps.
constexpr int kTimeoutMs = 15000;

template <class T>
T finish(Task<T> task) {
    std::optional<T> result;
    std::exception_ptr error;
    auto handle = spawn([](Task<T> t, std::optional<T>& out, std::exception_ptr& err) -> Task<void> {
        try {
            out.emplace(co_await std::move(t));
        } catch (...) {
            err = std::current_exception();
        }
    }(std::move(task), result, error));
    EXPECT_TRUE(QTest::qWaitFor([&] { return handle.isDone(); }, kTimeoutMs));
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

void finish(Task<void> task) {
    finish([](Task<void> t) -> Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task)));
}

struct Machine {
    explicit Machine(const CloudProcess& cloud)
        : store(Settings::inMemory()), diagnostics(test::quietLog(folder)),
          mailbox(test::cloudMailbox(cloud.httpBase(), store, diagnostics.get())) {}

    void build() {
        state = AppState::create(test::stateEnvironment(store, mailbox.get(), folder, diagnostics.get())).state;
        ASSERT_TRUE(state);
        state->setOnEmojisArrived([this](qint64 n, const QList<SentEmoji>& list) {
            arrivedCount += n;
            for (const SentEmoji& e : list)
                arrived += e.character;
        });
        state->start();
    }

    QTemporaryDir folder;
    LocalStore store;
    std::unique_ptr<Diagnostics> diagnostics;
    std::unique_ptr<CloudStore> mailbox;
    std::unique_ptr<AppState> state;
    qint64 arrivedCount = 0;
    QString arrived;
};

class CoupleThroughTheCloud : public ::testing::Test {
protected:
    void SetUp() override {
        // The service runs on the real clock; the local hour is pinned to mid-day so the pet is
        // awake for its care at any hour the suite runs.
        setCurrentTimeZone(middayZone());
        ASSERT_TRUE(cloud.start()) << cloud.errorText().toStdString();
        qputenv("VELMARIN_LIVE_URL", cloud.wsBase().toUtf8());
        ana = std::make_unique<Machine>(cloud);
        ben = std::make_unique<Machine>(cloud);

        PairingService inviter(*ana->mailbox, ana->store);
        PairingService joiner(*ben->mailbox, ben->store);
        const QString code = finish(inviter.createInvite(QStringLiteral("Ana")));
        const Invite invite = finish(joiner.lookUpInvite(code, Clock::system().now()));
        finish(joiner.join(code, QStringLiteral("Ben")));
        const std::vector<Join> joins = finish(inviter.pendingJoins(code, {}));
        ASSERT_EQ(joins.size(), 1u);
        finish(inviter.approve(joins.front(), code));
        ASSERT_TRUE(finish(joiner.checkApproval(code, invite)));

        ana->build();
        ben->build();
        // Both in the live room, so a ring starts the partner's sync at once.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return ana->state->live()->partnerHere() && ben->state->live()->partnerHere(); }, kTimeoutMs));
    }

    void TearDown() override {
        qunsetenv("VELMARIN_LIVE_URL");
        setCurrentTimeZone(std::nullopt);
    }

    // What Ana's Pet page needs: her state, no text field holding the notch, the real clock's frames.
    PageContext anaPage() {
        PageContext context;
        context.state = ana->state.get();
        context.editing = {[] { return false; }, [](bool) {}};
        return context;
    }

    CloudProcess cloud;
    std::unique_ptr<Machine> ana, ben;
    FrameTicker ticker{Clock::system(), [] { return std::unique_ptr<FrameClock>(); }};
};

// Adopts through the page's own controls: the kind chosen, the name typed and confirmed.
void adoptOn(PetTab& page, PetKind kind, const QString& name) {
    ASSERT_TRUE(page.adoption());
    page.adoption()->setKind(kind);
    QTest::keyClicks(page.adoption()->nameField(), name);
    QTest::keyClick(page.adoption()->nameField(), Qt::Key_Return);
    ASSERT_TRUE(page.home());
}

TEST_F(CoupleThroughTheCloud, EverySendActionReachesThePartnerAndIsDelivered) {
    AppState& a = *ana->state;
    AppState& b = *ben->state;

    a.sendEmoji(QStringLiteral("💖"), EmojiMode::notch);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ben->arrived == QStringLiteral("💖"); }, kTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return label(a.emojiStatus()) == QStringLiteral("Delivered ♡"); }, kTimeoutMs));
    EXPECT_EQ(ben->arrivedCount, 1);

    ASSERT_TRUE(a.sendNote(QStringLiteral("see you tonight ♡"), BannerMode::three));
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.banner().has_value(); }, kTimeoutMs));
    EXPECT_EQ(b.banner()->text, QStringLiteral("see you tonight ❤️"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return label(a.noteStatus()) == QStringLiteral("Delivered ♡"); }, kTimeoutMs));

    a.setMood(QStringLiteral("🥰"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.partnerOutbox().mood == QStringLiteral("🥰"); }, kTimeoutMs));

    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    EXPECT_TRUE(finish(a.sendPhoto(jpeg)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.partnerPhoto().isNull(); }, kTimeoutMs));
    EXPECT_EQ(b.partnerPhoto().size(), QSize(64, 48));
    ASSERT_TRUE(QTest::qWaitFor([&] { return label(a.photoStatus()) == QStringLiteral("Delivered ♡"); }, kTimeoutMs));

    // The pet: adopted on one side, cared for on the other; both see the same pet.
    a.adoptPet(PetKind::cat, QStringLiteral("Pixel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.pet().has_value(); }, kTimeoutMs));
    EXPECT_EQ(b.pet()->adoption.name, QStringLiteral("Pixel"));
    b.care(PetCare::feed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.pet() && a.pet()->care.size() == 1; }, kTimeoutMs));
    EXPECT_EQ(a.pet()->care.front().action.care, PetCare::feed);
    EXPECT_FALSE(a.pet()->care.front().mine);
    EXPECT_EQ(a.pet(), b.pet());
}

TEST_F(CoupleThroughTheCloud, CareOnThePetPageReachesThePartner) {
    AppState& a = *ana->state;
    AppState& b = *ben->state;
    PetTab page(anaPage(), nullptr, &ticker);
    page.show();

    ASSERT_NO_FATAL_FAILURE(adoptOn(page, PetKind::dog, QStringLiteral("Biscuit Jr")));
    QTest::mouseClick(page.home()->careButton(PetCare::feed), Qt::LeftButton);

    ASSERT_TRUE(QTest::qWaitFor([&] { return b.pet() && b.pet()->care.size() == 1; }, kTimeoutMs));
    EXPECT_EQ(b.pet()->adoption.name, QStringLiteral("Biscuit Jr"));
    EXPECT_EQ(b.pet()->adoption.kind, PetKind::dog);
    EXPECT_EQ(b.pet()->care.front().action.care, PetCare::feed);
    EXPECT_FALSE(b.pet()->care.front().mine);
    EXPECT_EQ(a.pet(), b.pet());
}

// In the small hours the pet sleeps: the care row of the Pet page takes no click and nothing
// reaches the partner. By day the page shown again takes the same click, and only that care
// arrives.
TEST_F(CoupleThroughTheCloud, ASleepingPetTakesNoCareUntilDay) {
    AppState& a = *ana->state;
    AppState& b = *ben->state;

    setCurrentTimeZone(zoneAtHour(3));
    {
        PetTab night(anaPage(), nullptr, &ticker);
        night.show();
        ASSERT_NO_FATAL_FAILURE(adoptOn(night, PetKind::cat, QStringLiteral("Moon")));
        EXPECT_EQ(night.home()->feelingText(), QStringLiteral("Moon is fast asleep, shh"));
        QTest::mouseClick(night.home()->careButton(PetCare::feed), Qt::LeftButton);
        EXPECT_TRUE(a.pet()->care.isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return b.pet().has_value(); }, kTimeoutMs));
    }

    setCurrentTimeZone(middayZone());
    PetTab day(anaPage(), nullptr, &ticker);
    day.show();
    ASSERT_TRUE(day.home());
    EXPECT_NE(day.home()->feelingText(), QStringLiteral("Moon is fast asleep, shh"));
    QTest::mouseClick(day.home()->careButton(PetCare::play), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.pet() && !b.pet()->care.isEmpty(); }, kTimeoutMs));
    ASSERT_EQ(b.pet()->care.size(), 1);
    EXPECT_EQ(b.pet()->care.front().action.care, PetCare::play);
    EXPECT_EQ(a.pet(), b.pet());
}

// What a person does on the pages reaches the partner through the real service and comes back
// as delivered, on the pages themselves.
TEST_F(CoupleThroughTheCloud, ThePagesSendAnEmojiAPhotoAndAWhisperThatAreDelivered) {
    AppState& a = *ana->state;
    AppState& b = *ben->state;
    PhotoSend photoSend(a);
    PageContext context;
    context.state = &a;
    context.go = [](NotchTab) {};
    context.editing = {[] { return false; }, [](bool) {}};
    context.photoSend = &photoSend;

    EmojiPage emoji(context);
    emoji.key(QStringLiteral("🥰"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ben->arrived == QStringLiteral("🥰"); }, kTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return emoji.statusLine()->plainText() == QStringLiteral("Delivered 🥰"); }, kTimeoutMs));

    WhispersPage whispers(context);
    whispers.field()->setText(QStringLiteral("home soon ♡"));
    QTest::keyClick(whispers.field(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.banner().has_value(); }, kTimeoutMs));
    EXPECT_EQ(b.banner()->text, QStringLiteral("home soon ❤️"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return whispers.statusText() == QStringLiteral("Delivered ♡"); }, kTimeoutMs));

    QTemporaryDir files;
    const QString picture = files.filePath(QStringLiteral("us.png"));
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture));
    {
        // The page that picked the photo is gone before the send ends, as when the notch closes.
        PhotoPage page(context);
        page.choose();
        ASSERT_TRUE(page.dialog());
        page.dialog()->selectFile(picture);
        static_cast<QDialog*>(page.dialog())->accept();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.partnerPhoto().isNull(); }, kTimeoutMs));
    EXPECT_EQ(b.partnerPhoto().size(), QSize(200, 200));
    PhotoPage photo(context);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return photo.statusLabel()->text().endsWith(QStringLiteral("Delivered ♡")); }, kTimeoutMs));
    EXPECT_FALSE(photoSend.failed());
}

} // namespace
} // namespace vm::test
