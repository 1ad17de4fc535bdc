// The notch itself: the closed pill with each right wing, the whisper banner mid-pass, the open
// card on each tab with the header's status pill. Rendered over a desktop strip so the shape's
// outward top corners show against the top bar.
#include "gallery.h"

#include "model/constants.h"
#include "notch/effect/emoji_effect.h"
#include "testing/notch/notch_preview.h"

#include <QPainter>

using namespace vm;

namespace {

// One notch over a preview couple whose partner publishes `partner`; time is virtual.
struct Scene : NotchPreview {
    explicit Scene(const Outbox& partner) : NotchPreview(partner) { run(1); }
    // Saves the top of the panel: `height` points of it, at 1× and 2×.
    void save(const QString& name, int height) {
        for (double scale : {1.0, 2.0}) {
            const QRect crop(0, 0, view->width(), height);
            gallery::save(name + (scale == 1 ? QStringLiteral("@1x") : QStringLiteral("@2x")), crop.size(),
                          [&](QPainter& p) {
                              // The desktop and its top bar behind the translucent panel.
                              p.fillRect(QRect(QPoint(), crop.size()), QColor(58, 84, 130));
                              p.fillRect(QRect(0, 0, crop.width(), 32), QColor(40, 44, 52));
                              view->render(&p, QPoint(), QRegion(crop), QWidget::DrawChildren);
                          },
                          Qt::transparent, scale);
        }
    }
};

void closed() {
    struct Case {
        const char* name;
        Outbox partner;
    };
    Outbox mood;
    mood.mood = QStringLiteral("🥰");
    Outbox away;
    const Date now{800000000.0};
    away.awayUntil = now.adding(3600);
    Outbox asleep;
    asleep.lastSeen = now.adding(-20 * 60);
    const Case cases[] = {{"heart", Outbox{}}, {"mood", mood}, {"away", away}, {"asleep", asleep}};
    for (const Case& c : cases) {
        Scene scene(c.partner);
        scene.save(QStringLiteral("notch-closed-") + QLatin1String(c.name), 70);
        if (QLatin1String(c.name) == QLatin1String("asleep") || QLatin1String(c.name) == QLatin1String("away")) {
            scene.view->setOpen(true);
            scene.run(1.2);
            scene.save(QStringLiteral("notch-open-header-") + QLatin1String(c.name), 360);
        }
    }
}

void banner() {
    Outbox partner;
    partner.mood = QStringLiteral("😊");
    partner.message = Message{QUuid::createUuid(), QStringLiteral("can't wait to see you tonight <3 <b>not bold</b>"),
                              BannerMode::three, Date{800000000.0}};
    Scene scene(partner);
    scene.run(4);
    scene.save(QStringLiteral("notch-banner-mid-pass"), 80);
}

void openTabs() {
    Outbox partner;
    partner.mood = QStringLiteral("😊");
    partner.lastSeen = Date{800000000.0}.adding(-20 * 60);
    Scene scene(partner);
    scene.couple.state().store().defaults().setString(QStringLiteral("myName"), QStringLiteral("Ana"));
    scene.view->setOpen(true);
    scene.view->setTab(NotchTab::stats);
    scene.run(1.2);
    // A whisper arriving while the card is open badges the Whispers page.
    partner.message = Message{QUuid::createUuid(), QStringLiteral("hi"), BannerMode::three, scene.couple.clock().now()};
    scene.couple.partnerPublishes(partner);
    for (NotchTab tab : barTabs()) {
        scene.view->setTab(tab);
        scene.run(0.7);
        scene.save(QStringLiteral("notch-open-") + caseName(tab), 360);
    }
    scene.view->setShowsSettings(true);
    scene.run(0.7);
    scene.save(QStringLiteral("notch-open-settings"), 360);
}

// Two pours from the closed notch, the last glyphs just coming out from under it.
void pours() {
    Scene scene(Outbox{});
    SeededRandom random(5);
    EmojiEffect::Environment env;
    env.clock = &scene.couple.clock();
    env.random = &random;
    EmojiEffect effect(env);
    scene.view->showPours(effect);
    effect.pour(QStringLiteral("\u2764\uFE0F"));
    scene.run(0.3);
    effect.pour(QStringLiteral("\U0001F618"));
    scene.run(0.3);
    scene.save(QStringLiteral("notch-pours"), 200);
}

// Mid-way through the header's comings and goings: a cleared mood shrinking away, and the status
// slot fading in beside the gear.
void headerTransitions() {
    Outbox mood;
    mood.mood = QStringLiteral("🥰");
    Scene scene(mood);
    scene.couple.partnerPublishes(Outbox{});
    scene.run(0.1);
    scene.save(QStringLiteral("notch-closed-mood-leaving"), 70);
    Outbox away;
    away.awayUntil = scene.couple.clock().now().adding(3600);
    scene.view->setOpen(true);
    scene.run(1.2);
    scene.couple.partnerPublishes(away);
    scene.run(0.09);
    scene.save(QStringLiteral("notch-open-header-status-appearing"), 70);
}

} // namespace

GALLERY_SHEET("notch-pours", pours);
GALLERY_SPEAKING_SHEET("notch-closed", closed);
GALLERY_SHEET("notch-banner", banner);
GALLERY_SPEAKING_SHEET("notch-open", openTabs);
GALLERY_SHEET("notch-transitions", headerTransitions);
