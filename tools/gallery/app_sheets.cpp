// The app's own pictures: the tray heart without and with its badge, at the sizes trays ask for.

#include "gallery.h"

#include "app/tray.h"

#include <QIcon>

namespace {

void trayIcons() {
    for (double scale : {1.0, 2.0}) {
        gallery::save(QStringLiteral("app-tray-%1x").arg(scale), QSize(420, 90), [](QPainter& p) {
            int x = 10;
            for (int badge : {0, 1, 4, 12}) {
                for (int side : {16, 22, 32}) {
                    p.drawPixmap(x, 10, vm::Tray::icon(badge).pixmap(side, side));
                    x += side + 6;
                }
                gallery::caption(p, QPointF(x - 82, 70), QStringLiteral("badge %1").arg(badge));
                x += 20;
            }
        }, QColor(0x2b, 0x2b, 0x2b), scale);
    }
}

GALLERY_SHEET("app-tray", trayIcons);

} // namespace

// The notch as the app shows it: the real pages in the open card, over a desktop strip.
#include "model/constants.h"
#include "pages/page_factory.h"
#include "pet/pet_page_factory.h"
#include "settings/anniversary_picker.h"
#include "settings/settings_panel.h"
#include "testing/notch/notch_preview.h"

#include <QCalendarWidget>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace {

using namespace vm;

// `popup`, when given, is a window of its own drawn over the notch where it stands on screen.
void saveNotch(NotchPreview& scene, const QString& name, int height, QWidget* popup = nullptr) {
    for (double scale : {1.0, 2.0}) {
        const QRect crop(0, 0, scene.view->width(), height);
        gallery::save(name + (scale == 1 ? QStringLiteral("@1x") : QStringLiteral("@2x")), crop.size(),
                      [&](QPainter& p) {
                          p.fillRect(QRect(QPoint(), crop.size()), QColor(58, 84, 130));
                          p.fillRect(QRect(0, 0, crop.width(), 32), QColor(40, 44, 52));
                          scene.view->render(&p, QPoint(), QRegion(crop), QWidget::DrawChildren);
                          if (popup)
                              popup->render(&p, scene.view->mapFromGlobal(popup->pos()), QRegion(),
                                            QWidget::DrawChildren | QWidget::DrawWindowBackground);
                      },
                      Qt::transparent, scale);
    }
}

void appNotch() {
    const Date now{800000000.0};
    Outbox partner;
    partner.mood = QStringLiteral("🥰");
    partner.togetherSince = now.adding(-3 * 365.25 * 86400);
    partner.togetherSinceSetAt = now.adding(-86400);
    partner.emojisSent = 1204;
    partner.lastEmoji = SentEmoji{QStringLiteral("😘"), EmojiMode::notch, now.adding(-300)};
    partner.lastSeen = now.adding(-60);
    PageFactory pages = [](NotchTab tab, const PageContext& context, QWidget* parent) -> NotchPage* {
        return tab == NotchTab::pet ? makePetPage(context, parent) : makePage(tab, context, parent);
    };
    NotchPreview scene(partner, pages, SettingsPanel::factory());
    scene.couple.state().store().defaults().setString(QStringLiteral("myName"), QStringLiteral("Ana"));
    scene.run(1);
    saveNotch(scene, QStringLiteral("app-notch-closed"), 70);

    partner.message = Message{QUuid::createUuid(), QStringLiteral("can't wait to see you tonight ♡"),
                              BannerMode::three, scene.couple.clock().now()};
    scene.couple.partnerPublishes(partner);
    scene.run(3);
    saveNotch(scene, QStringLiteral("app-notch-banner"), 80);

    scene.view->setOpen(true);
    for (NotchTab tab : barTabs()) {
        scene.view->setTab(tab);
        scene.run(0.8);
        saveNotch(scene, QStringLiteral("app-notch-open-") + QLatin1String(EnumNames<NotchTab>::table[int(tab)].second),
                  360);
    }

    // The settings over the pages, and the anniversary's calendar open from them: with the
    // anniversary where the settings open (no room under or over it), and at the top of the page.
    scene.view->setShowsSettings(true);
    scene.run(0.8);
    saveNotch(scene, QStringLiteral("app-notch-open-settings"), 360);
    auto* picker = scene.view->findChild<AnniversaryPicker*>(QStringLiteral("anniversary"));
    auto* scroll = scene.view->findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
    if (!picker || !scroll)
        return;
    for (bool top : {false, true}) {
        scroll->verticalScrollBar()->setValue(top ? scroll->verticalScrollBar()->maximum() : 0);
        if (top)
            scroll->ensureWidgetVisible(picker, 0, 0);
        picker->toggle();
        scene.run(0.2);
        saveNotch(scene, top ? QStringLiteral("app-notch-settings-calendar-top")
                             : QStringLiteral("app-notch-settings-calendar"),
                  360, picker->calendar() ? picker->calendar()->window() : nullptr);
        picker->toggle();
    }
}

GALLERY_SPEAKING_SHEET("app-notch", appNotch);

} // namespace
