// The pages that send (Emoji, Photo, Whispers) in their states, at 1× and 2×:
//   velmarin-gallery OUTDIR pages-send
#include "gallery.h"

#include "kit/tickers.h"
#include "pages/emoji/emoji_page.h"
#include "pages/photo/photo_page.h"
#include "pages/whispers/whispers_page.h"
#include "pairing/pairing_records.h"
#include "platform/translations.h"
#include "state/app_state.h"
#include "state/photo_send.h"
#include "store/diagnostics.h"
#include "testing/mailbox/memory_mailbox.h"
#include "testing/platform/virtual_clock.h"
#include "testing/state/couple.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWheelEvent>

#include <memory>

using namespace vm;

namespace {

// One side of a couple on an in-memory cloud, in virtual time.
struct Machine {
    // The log is written in folder, so folder has to be declared before diagnostics: members are
    // initialised in declaration order, whatever the order here.
    Machine(VirtualClock& clock, std::shared_ptr<MemoryCloud> cloud)
        : store(Settings::inMemory()), mailbox(clock, std::move(cloud)), diagnostics(test::quietLog(folder, clock)) {}
    // The state works on this machine's store, mailbox and log through the environment, so it has
    // to be destroyed before the machine.
    std::unique_ptr<AppState> build(VirtualClock& clock) {
        AppState::Environment env = test::stateEnvironment(store, &mailbox, folder, diagnostics.get(), clock);
        env.liveRoom = false;
        return AppState::create(env).state;
    }
    LocalStore store;
    MemoryMailbox mailbox;
    QTemporaryDir folder;
    std::unique_ptr<Diagnostics> diagnostics;
};

// Ana (whose pages are drawn) and Ben, paired. Times start on a minute boundary.
struct Couple {
    // The initialisers follow the members' order: translations, clock, cloud, then the machines
    // that need the last two. The clock starts at 799999980, the last multiple of 60 below
    // 800000000. The mailbox that makes the cloud is a temporary; the shared pointer keeps the
    // cloud alive after it.
    Couple()
        : loaded(installTranslations(QLocale())), clock(Date{std::floor(800000000.0 / 60) * 60}), cloud(MemoryMailbox(clock).cloud()), ana(clock, cloud),
          ben(clock, cloud) {
        test::pairStores(ana.store, QStringLiteral("Ana"), ben.store, QStringLiteral("Ben"));
        me = ana.build(clock);
        partner = ben.build(clock);
        photoSend = std::make_unique<PhotoSend>(*me);
    }
    // Users go before what they use: photoSend was built on me, and the two states work on the
    // stores and mailboxes of ana and ben, which are destroyed after this body.
    ~Couple() {
        photoSend.reset();
        me.reset();
        partner.reset();
    }
    // The context carries bare pointers into this couple, so a page made from it has to be
    // destroyed first; the sheets declare their pages after the couple for that. Changing tabs
    // does nothing, and editing reads as off whatever is set.
    PageContext context() {
        PageContext c;
        c.state = me.get();
        c.go = [](NotchTab) {};
        c.editing = {[] { return false; }, [](bool) {}};
        c.clock = &clock;
        c.photoSend = photoSend.get();
        return c;
    }
    // Virtual time doesn't wait for a real thread: without the drain, the clock could pass the
    // moment a picture should have been sent while it was still being converted. The events at the
    // end let widgets take in what the timers changed.
    void advance(double seconds) {
        // A picked picture is converted off the main thread: done, and its result in, first.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        clock.advance(seconds);
        QCoreApplication::processEvents();
    }
    // Steps the clock in hundredths until the sync is done, for at most 100 steps, or one virtual
    // second. A sync that takes longer is left running and nothing reports it, so long mailbox
    // delays have to be waited out beforehand.
    void sync(AppState& side) {
        const TaskHandle handle = spawn(side.runSync(SyncSource::poll));
        for (int i = 0; i < 100 && !handle.isDone(); ++i)
            advance(0.01);
    }
    // My uploads go out, Ben fetches and answers with receipts, I fetch those.
    void roundTrip() {
        // Longer than the delays the sheets put on the mailbox, 2 for a photo and 1 for an outbox,
        // so the upload is in the cloud before Ben looks.
        advance(4);
        sync(*me);
        sync(*partner);
        // Ben's receipts need time to go up; fetched at once, they would not be there yet.
        advance(2);
        sync(*me);
    }

    int loaded; // the catalogues of the language being rendered
    VirtualClock clock;
    std::shared_ptr<MemoryCloud> cloud;
    Machine ana, ben;
    std::unique_ptr<AppState> me, partner;
    std::unique_ptr<PhotoSend> photoSend;
    FrameTicker ticker{clock};
};

void both(const QString& name, QWidget* page) {
    page->resize(NotchPage::pageWidth, NotchPage::pageHeight);
    for (double scale : {1.0, 2.0})
        gallery::saveWidget(QStringLiteral("pages-send-%1@%2x").arg(name).arg(int(scale)), page, scale, Qt::black);
}

void emojiSheets() {
    {
        Couple couple;
        EmojiPage page(couple.context(), nullptr, &couple.ticker);
        both(QStringLiteral("emoji-empty"), &page);
        page.key(QStringLiteral("🌹"))->click();
        // Pins the burst at 0.45, so the pictures at 1× and 2× catch it in the same place.
        page.freezeBursts(0.45);
        both(QStringLiteral("emoji-sending"), &page);
        couple.advance(4);
        page.freezeBursts(5);
        both(QStringLiteral("emoji-sent"), &page);
        couple.roundTrip();
        both(QStringLiteral("emoji-delivered"), &page);
        couple.advance(3.5);
        // A second step, so events posted during the first 3.5 s are handled before the two
        // minutes pass: 123.5 s in all, with no call to sync() between.
        couple.advance(120);
        both(QStringLiteral("emoji-mine-seen"), &page);
    }
    {
        Couple couple;
        // Stored before the page is built, so the page comes up in this mode without a click.
        couple.me->store().defaults().setString(QStringLiteral("emojiMode"), QStringLiteral("fullScreen"));
        couple.partner->sendEmoji(QStringLiteral("🫶"), EmojiMode::notch);
        couple.advance(4);
        couple.sync(*couple.me);
        couple.advance(3 * 3600);
        EmojiPage page(couple.context(), nullptr, &couple.ticker);
        both(QStringLiteral("emoji-partner-fullscreen"), &page);
    }
}

void photoSheets() {
    QTemporaryDir files;
    const QString picture = files.filePath(QStringLiteral("sunset.png"));
    gallery::landscape(QSize(1200, 800)).save(picture);
    Couple couple;
    // Holds the upload for 2 s: the shot at 0.5 s falls inside it, and the one at 2.5 s after it.
    couple.ana.mailbox.setDelay(MemoryMailbox::Op::putPhoto, 2);
    auto page = std::make_unique<PhotoPage>(couple.context());
    both(QStringLiteral("photo-empty"), page.get());
    couple.photoSend->send(picture);
    couple.advance(0.5);
    both(QStringLiteral("photo-sending"), page.get());
    couple.advance(2);
    both(QStringLiteral("photo-sent"), page.get());
    couple.roundTrip();
    both(QStringLiteral("photo-delivered"), page.get());
    // No such file was written to the folder, so the send fails. The earlier photo has already
    // been delivered, so this is a failure with a picture in place.
    couple.photoSend->send(files.filePath(QStringLiteral("missing.jpg")));
    couple.advance(0.5);
    both(QStringLiteral("photo-failure"), page.get());
    // A failure before any photo went out: the empty frame with the message.
    Couple fresh;
    fresh.photoSend->send(files.filePath(QStringLiteral("missing.jpg")));
    fresh.advance(0.5);
    // Built after the failure, so the message has to come from what photoSend still holds, not
    // from a signal the page heard.
    PhotoPage first(fresh.context());
    both(QStringLiteral("photo-failure-empty"), &first);
}

void whisperSheets() {
    {
        Couple couple;
        // With the outbox held for 1 s, the shot 0.5 s after send() still shows the whisper on its
        // way, and the one at 3 s shows it sent.
        couple.ana.mailbox.setDelay(MemoryMailbox::Op::putOutbox, 1);
        WhispersPage page(couple.context(), nullptr, &couple.ticker);
        both(QStringLiteral("whispers-empty"), &page);
        page.field()->setText(QStringLiteral("see you tonight ♡"));
        couple.advance(0.6); // the heart has sprung to ready
        both(QStringLiteral("whispers-typing"), &page);
        page.field()->setText(QStringLiteral("I can't stop thinking about the way you laughed at dinner"));
        couple.advance(0.6);
        both(QStringLiteral("whispers-rule"), &page);
        // The short text goes back in before sending, so the bubble in the next shots doesn't hold
        // the long one.
        page.field()->setText(QStringLiteral("see you tonight ♡"));
        page.send();
        couple.advance(0.5); // the new bubble has come in
        both(QStringLiteral("whispers-sending"), &page);
        couple.advance(2.5);
        both(QStringLiteral("whispers-sent"), &page);
        couple.roundTrip();
        page.toggleMode();
        // More than a minute, so the clock is certain to cross a minute boundary before the
        // picture.
        couple.advance(61);
        both(QStringLiteral("whispers-delivered"), &page);
    }
    {
        // Ten whispers each way, alternating, the newest at the bottom.
        Couple couple;
        const QStringList words{QStringLiteral("good morning ☀️"), QStringLiteral("miss you already"),
                                QStringLiteral("did you eat?"), QStringLiteral("<b>not markup</b> & fine"),
                                QStringLiteral("coffee later? ♥"), QStringLiteral("yes please"),
                                QStringLiteral("the cat says hi 🐱"), QStringLiteral("long day, call me when you're home"),
                                QStringLiteral("ok ♡"), QStringLiteral("love you")};
        for (int i = 0; i < 10; ++i) {
            couple.me->sendNote(words[i], BannerMode::three);
            couple.advance(7 * 60);
            // Ben's words run three ahead of mine and wrap: at i = 0 he sends words[3], at i = 7
            // words[0]. Neighbouring bubbles therefore differ, and both sides use all ten. One
            // round takes 18 minutes, the whole thread three hours.
            couple.partner->sendNote(words[(i + 3) % 10], BannerMode::untilOpened);
            couple.advance(11 * 60);
        }
        couple.advance(4);
        couple.sync(*couple.me);
        WhispersPage page(couple.context(), nullptr, &couple.ticker);
        both(QStringLiteral("whispers-long-thread"), &page);
        // On screen, the oldest whisper going (as when a new one pushes it out), caught mid-way;
        // then the mode changing.
        page.setAttribute(Qt::WA_DontShowOnScreen);
        // To its own code the page is now visible, which lets its animations run, while the
        // attribute keeps a window from appearing.
        page.show();
        const auto frames = [&](double seconds) {
            // Moves the clock and then ticks, one frame at a time, so an animation passes through
            // its steps instead of jumping. The time is rounded up to whole frames: 0.12 s is 7.2
            // frames, so 8 are played, and 0.06 s plays 4.
            for (double t = 0; t < seconds; t += 1.0 / 60) {
                couple.clock.advance(1.0 / 60);
                couple.ticker.tick();
            }
        };
        // Scrolled to the top, where the oldest whisper is.
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(0, 5000), QPoint(0, 5000), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(page.thread(), &wheel);
        QList<Conversation::Line> lines = page.thread()->lines();
        lines.removeFirst();
        // The thread gets the same lines without the first, and the difference is what makes that
        // row leave. The lines have to be the page's own, or other rows would move too.
        page.thread()->setLines(lines);
        frames(0.12);
        both(QStringLiteral("whispers-row-leaving"), &page);
        // Lets the leaving row finish, so the next picture catches the mode change alone.
        frames(1);
        page.toggleMode();
        frames(0.06);
        both(QStringLiteral("whispers-mode-changing"), &page);
    }
}

GALLERY_SPEAKING_SHEET("pages-send-emoji", emojiSheets);
GALLERY_SPEAKING_SHEET("pages-send-photo", photoSheets);
GALLERY_SPEAKING_SHEET("pages-send-whispers", whisperSheets);

} // namespace
