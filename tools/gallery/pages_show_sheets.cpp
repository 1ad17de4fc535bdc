// The pages that show the couple (Home, Together, Mood) empty and full, on a 1× and a 2× screen,
// and the character pictures on the pale onboarding cards and on the dark notch cards.
#include "model/calendar.h"
#include "model/constants.h"
#include "kit/characters.h"
#include "kit/fonts.h"
#include "kit/tickers.h"
#include "pages/shared/character_pair.h"
#include "pages/page_factory.h"
#include "platform/task.h"
#include "state/app_state.h"
#include "store/diagnostics.h"
#include "store/local_store.h"
#include "store/photo_cache.h"
#include "store/sealing.h"
#include "gallery.h"
#include "testing/mailbox/memory_mailbox.h"
#include "testing/platform/virtual_clock.h"
#include "testing/state/couple.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <memory>

using namespace vm;

namespace {

Date at(int y, int m, int d, int h, int min) { return instantOf(QDate(y, m, d), QTime(h, min)); }

// A paired couple state in virtual time on an in-memory cloud, with the partner's outbox (and
// photo) as a sync brings them.
struct Scene {
    // The order matters: the stores are paired and the photo is on disk before the state is
    // created over them, and the partner's outbox is published once there is a state to fetch it.
    // The clock stands at 15:00 on a fixed day, so ages and day counts are the same in each run.
    explicit Scene(bool full) : clock(at(2026, 12, 17, 15, 0)) {
        test::storePairing(a, b, QStringLiteral("Ben"), Pairing::Role::inviter);
        log = test::quietLog(folder, clock);
        const QString photos = folder.filePath(QStringLiteral("photos"));
        if (full) {
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            gallery::landscape(QSize(512, 512)).save(&buffer, "JPEG", 90);
            // The picture goes straight into the cache folder. The outbox published below carries
            // just the photo's record, and no picture is uploaded in this scene.
            PhotoCache(photos).save(jpeg, true);
        }
        AppState::Environment env = test::stateEnvironment(a, &mailboxA, folder, log.get(), clock);
        env.liveRoom = false;
        state = AppState::create(env).state;
        // The empty scene stops here: paired, but with nothing received and nothing sent.
        if (!full)
            return;
        // The partner's times are set back from the scene's 15:00: the message is from 14:55 and
        // the photo from 13:00.
        const Date now = clock.now();
        Outbox partner;
        partner.emojisSent = 1234;
        partner.mood = QStringLiteral("🥰");
        partner.message = Message{QUuid::createUuid(),
                                  QStringLiteral("miss you \u2665 see you tonight at the little place by the river, "
                                                 "the one with the lanterns and the slow old dog"),
                                  BannerMode::three, now.adding(-300)};
        partner.photo = SentPhoto{QUuid::createUuid(), now.adding(-7200)};
        publish(partner);
        // 1037 days and three hours before the scene's clock.
        state->setTogetherSince(at(2024, 2, 14, 12, 0));
        for (int i = 0; i < 12; ++i)
            state->sendEmoji(QStringLiteral("🌸"), EmojiMode::notch);
        state->setMood(QStringLiteral("😴"));
        clock.runDue();
    }

    // Seals the outbox with the key made from b's private and a's public half, puts it up under
    // b's id, then has a's state fetch it. The clock runs between the two, so the outbox is in the
    // cloud before the sync looks. It replaces the whole outbox, so a caller changing one field
    // has to pass the others along.
    void publish(const Outbox& partner) {
        const SymmetricKey key = pairKey(b.privateKey(), a.privateKey().publicKey(), test::pairingCode());
        spawn(mailboxB.putOutbox(seal(partner.toJson(), key), b.myId()));
        clock.runDue();
        spawn(state->runSync(SyncSource::ping));
        clock.runDue();
    }

    // The members are destroyed from the bottom up, so the state goes before the log, folder,
    // mailboxes and stores it works on, and the clock goes last.
    VirtualClock clock;
    std::shared_ptr<MemoryCloud> cloud = MemoryMailbox(clock).cloud();
    LocalStore a{Settings::inMemory()};
    LocalStore b{Settings::inMemory()};
    MemoryMailbox mailboxA{clock, cloud};
    MemoryMailbox mailboxB{clock, cloud};
    QTemporaryDir folder;
    std::unique_ptr<Diagnostics> log;
    std::unique_ptr<AppState> state;
    // The factory gives no frame clock, so no real frames drive the ticker and its time is the
    // scene's.
    FrameTicker ticker{clock, [] { return std::unique_ptr<FrameClock>(); }};
};

void savePage(Scene& scene, NotchTab tab, const QString& name) {
    QWidget host;
    PageContext context;
    context.state = scene.state.get();
    context.ticker = &scene.ticker; // the hearts beat in the scene's time, the same in every run
    // The page has two owners, its parent and this pointer. Declared after host, it is deleted
    // first and takes itself off the parent's list; the other way round it would be deleted twice.
    std::unique_ptr<NotchPage> page(makePage(tab, context, &host));
    // The host itself is not shown, so no window appears.
    page->show();
    for (const double scale : {1.0, 2.0})
        gallery::saveWidget(QStringLiteral("pages-show-%1@%2x").arg(name).arg(scale), page.get(), scale, Qt::black);
}

void pages() {
    for (const bool full : {false, true}) {
        Scene scene(full);
        const QString state = full ? QStringLiteral("full") : QStringLiteral("empty");
        savePage(scene, NotchTab::home, QStringLiteral("home-") + state);
        savePage(scene, NotchTab::stats, QStringLiteral("together-") + state);
        savePage(scene, NotchTab::mood, QStringLiteral("mood-") + state);
    }
    // The partner hid their notch until 17:30, and a mood outside the table.
    Scene away(true);
    // Starts from what the state has received, so the counts, photo and message stay as they were
    // while single fields change.
    Outbox partner = away.state->partnerOutbox();
    partner.awayUntil = at(2026, 12, 17, 17, 30);
    away.publish(partner);
    savePage(away, NotchTab::home, QStringLiteral("home-away"));
    // The same record goes out again, so the hidden time has to be cleared or the next pictures
    // would still carry it.
    partner.awayUntil.reset();
    partner.mood = QStringLiteral("🦄");
    // There is a message to change because the scene was built full; in an empty one this would
    // dereference nothing.
    partner.message->text = QStringLiteral("ok");
    away.publish(partner);
    savePage(away, NotchTab::mood, QStringLiteral("mood-unknown"));
    savePage(away, NotchTab::home, QStringLiteral("home-unknown"));
}

void characterSheet() {
    // The onboarding's pale card and the notch's dark card.
    const QColor grounds[] = {QColor(255, 244, 247), Palette::card()};
    // Four columns of 112, then 140 for the pair and 20 to spare: 608 by 260. The pair starts at x
    // = 458, just where a fifth character would be drawn, so a longer list of names needs a wider
    // sheet.
    const QSize size(4 * 112 + 140 + 20, 2 * 130);
    for (const double scale : {1.0, 2.0}) {
        gallery::save(QStringLiteral("pages-show-characters@%1x").arg(scale), size, [&](QPainter& p) {
            for (int row = 0; row < 2; ++row) {
                const QRectF band(0, row * 130, size.width(), 130);
                p.fillRect(band, grounds[row]);
                const QStringList names = characters::names();
                for (int i = 0; i < names.size(); ++i) {
                    characters::draw(p, names[i], QPointF(10 + i * 112, band.top() + 8), 92);
                    p.setFont(notchFont(10));
                    p.setPen(row == 0 ? QColor(90, 60, 70) : Palette::secondaryText());
                    // The point is the text's baseline, not its top, 118 down a band of 130, which
                    // leaves 12 for descenders.
                    p.drawText(QPointF(10 + i * 112 + 20, band.top() + 118), names[i]);
                }
                // The pair as the empty photo card shows them: 64 wide, overlapping by 6.
                CharacterPair{QStringLiteral("pip-happy"), QStringLiteral("bun-happy")}.draw(
                    p, QPointF(4 * 112 + 10, band.top() + 30));
            }
        }, Qt::transparent, scale);
    }
}

GALLERY_SPEAKING_SHEET("pages-show-pages", pages);
GALLERY_SHEET("pages-show-characters", characterSheet);

} // namespace
