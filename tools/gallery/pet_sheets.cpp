// The pet's sheets: every kind in every stage and feeling, coats and accessories, the adoption
// card, the pet home (also dressing up and asleep) and the playground mid-reaction, at 1× and 2×.

#include "gallery.h"

#include "mailbox/memory_mailbox.h"
#include "model/calendar.h"
#include "model/constants.h"
#include "notch/tickers.h"
#include "pet/adoption.h"
#include "pet/pet_drawing.h"
#include "pet/pet_home.h"
#include "pet/pet_tab.h"
#include "pet/playground.h"
#include "platform/translations.h"
#include "platform/virtual_clock.h"
#include "state/app_state.h"
#include "store/diagnostics.h"
#include "store/local_store.h"

#include <QTemporaryDir>

using namespace vm;

namespace {

const char* feelingName(PetFeeling f) {
    static const char* names[] = {"sick", "recovering", "sleeping", "hungry", "lonely", "content", "happy"};
    return names[static_cast<int>(f)];
}
const char* stageName(PetStage s) {
    static const char* names[] = {"baby", "young", "grown", "wise"};
    return names[static_cast<int>(s)];
}

constexpr PetFeeling feelings[] = {PetFeeling::sick,   PetFeeling::recovering, PetFeeling::sleeping,
                                   PetFeeling::hungry, PetFeeling::lonely,     PetFeeling::content,
                                   PetFeeling::happy};
constexpr PetStage stages[] = {PetStage::baby, PetStage::young, PetStage::grown, PetStage::wise};
constexpr PetKind kinds[] = {PetKind::cat, PetKind::dog};
constexpr double scales[] = {1, 2};

QString scaled(const char* name, double scale) {
    return QStringLiteral("%1-%2x").arg(QString::fromLatin1(name)).arg(scale);
}

void drawingsSheet() {
    const double cell = 92, left = 84, top = 34;
    for (double scale : scales) {
        gallery::save(scaled("pet-drawings", scale), QSize(int(left + 7 * cell + 10), int(top + 8 * cell + 10)),
                      [&](QPainter& p) {
                          for (int f = 0; f < 7; ++f)
                              gallery::caption(p, {left + f * cell + 4, 20}, QString::fromLatin1(feelingName(feelings[f])));
                          int row = 0;
                          for (PetKind kind : kinds)
                              for (PetStage stage : stages) {
                                  const double y = top + row * cell;
                                  gallery::caption(p, {8, y + cell / 2},
                                                   QString::fromLatin1(kind == PetKind::cat ? "cat " : "dog ") +
                                                       QString::fromLatin1(stageName(stage)));
                                  for (int f = 0; f < 7; ++f) {
                                      // A time just past the blink, so eyes show open.
                                      const PetDrawing pet{kind, PetLook{}, feelings[f], stage, 0.5, 84};
                                      p.save();
                                      p.translate(left + f * cell, y);
                                      p.fillRect(QRectF(0, 0, 84, 84), Palette::cardRaised());
                                      pet.paint(p);
                                      p.restore();
                                  }
                                  ++row;
                              }
                      },
                      Palette::card(), scale);
    }
}

void looksSheet() {
    const PetCoat coats[] = {PetCoat::peach, PetCoat::cream, PetCoat::grey, PetCoat::choco};
    const PetAccessory accessories[] = {PetAccessory::none, PetAccessory::bow, PetAccessory::flower,
                                        PetAccessory::scarf, PetAccessory::cap};
    const char* coatNames[] = {"peach", "cream", "grey", "choco"};
    const char* accessoryNames[] = {"none", "bow", "flower", "scarf", "cap"};
    const double cell = 92, left = 84, top = 34;
    for (double scale : scales) {
        gallery::save(scaled("pet-looks", scale), QSize(int(left + 5 * cell + 10), int(top + 8 * cell + 10)),
                      [&](QPainter& p) {
                          for (int a = 0; a < 5; ++a)
                              gallery::caption(p, {left + a * cell + 4, 20}, QString::fromLatin1(accessoryNames[a]));
                          int row = 0;
                          for (PetKind kind : kinds)
                              for (int c = 0; c < 4; ++c) {
                                  const double y = top + row * cell;
                                  gallery::caption(p, {8, y + cell / 2},
                                                   QString::fromLatin1(kind == PetKind::cat ? "cat " : "dog ") +
                                                       QString::fromLatin1(coatNames[c]));
                                  for (int a = 0; a < 5; ++a) {
                                      const PetDrawing pet{kind, PetLook{coats[c], accessories[a], {}},
                                                           PetFeeling::happy, PetStage::grown, 0.5, 84};
                                      p.save();
                                      p.translate(left + a * cell, y);
                                      p.fillRect(QRectF(0, 0, 84, 84), Palette::cardRaised());
                                      pet.paint(p);
                                      p.restore();
                                  }
                                  ++row;
                              }
                      },
                      Palette::card(), scale);
    }
}

// One paired machine on an in-memory cloud, at 10:00 on a spring day.
struct GalleryCouple {
    GalleryCouple() : clock(instantOf(QDate(2026, 5, 12), QTime(10, 0))), mine(Settings::inMemory()),
                      partner(Settings::inMemory()), mailbox(clock) {
        Diagnostics::Options options;
        options.logsFolder = folder.filePath(QStringLiteral("logs"));
        options.clock = &clock;
        options.systemLog = [](const QString&) {};
        diagnostics = std::make_unique<Diagnostics>(options);
        mine.save(Pairing{mine.myId(), partner.myId(), QStringLiteral("Ben"), QStringLiteral("K7P2QX"),
                          Pairing::Role::inviter, partner.privateKey().publicKey()},
                  QStringLiteral("pairing"));
        AppState::Environment env(mine, &mailbox);
        env.photosFolder = folder.filePath(QStringLiteral("photos"));
        env.liveRoom = false;
        env.clock = &clock;
        env.diagnostics = diagnostics.get();
        state = AppState::create(env);
    }

    std::unique_ptr<PetTab> page() {
        PageContext context;
        context.state = state.get();
        context.clock = &clock;
        context.editing = {[] { return false; }, [](bool) {}};
        auto tab = std::make_unique<PetTab>(context, nullptr, &ticker);
        tab->setAttribute(Qt::WA_DontShowOnScreen);
        tab->show();
        return tab;
    }

    QTemporaryDir folder;
    VirtualClock clock;
    LocalStore mine, partner;
    MemoryMailbox mailbox;
    std::unique_ptr<Diagnostics> diagnostics;
    std::unique_ptr<AppState> state;
    FrameTicker ticker{clock, [] { return std::unique_ptr<FrameClock>(); }};
};

void saveBoth(const char* name, QWidget* widget) {
    for (double scale : scales)
        gallery::saveWidget(scaled(name, scale), widget, scale, Palette::card().darker(160));
}

void adoptionSheet() {
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
    GalleryCouple couple;
    auto tab = couple.page();
    saveBoth("pet-adoption", tab.get());
    tab->adoption()->setKind(PetKind::dog);
    couple.clock.advance(1);
    saveBoth("pet-adoption-dog", tab.get());
}

void homeSheet() {
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
    GalleryCouple couple;
    couple.state->adoptPet(PetKind::cat, QStringLiteral("Mochi"));
    couple.clock.advance(86400 + 3 * 3600);
    couple.state->care(PetCare::feed);
    couple.clock.advance(3 * 3600);
    couple.state->care(PetCare::pet);
    couple.clock.advance(125);
    auto tab = couple.page();
    saveBoth("pet-home", tab.get());
    tab->home()->setCustomizing(true);
    couple.state->setPetLook(PetCoat::grey, PetAccessory::scarf);
    saveBoth("pet-home-dressup", tab.get());
    tab->home()->setCustomizing(false);
    couple.clock.advance(12 * 3600); // 23:xx: asleep, hungry soon
    tab->home()->refresh();
    saveBoth("pet-home-asleep", tab.get());
}

void playgroundSheet() {
    const Date morning = instantOf(QDate(2026, 5, 12), QTime(10, 0));
    const Date night = instantOf(QDate(2026, 5, 12), QTime(23, 30));
    auto pet = [](Date now, PetKind kind, double fedAgo, double days, PetAccessory accessory) {
        Pet p;
        p.adoption = {kind, QStringLiteral("Mochi"), now.adding(-days * 86400)};
        p.look = {kind == PetKind::cat ? PetCoat::peach : PetCoat::choco, accessory, {}};
        p.care.append({{PetCare::feed, now.adding(-fedAgo)}, true});
        return p;
    };
    struct Shot {
        const char* caption;
        Pet pet;
        Date now;
        std::optional<PetCare> care;
        double age;
        int trick;
    };
    const Shot shots[] = {
        {"feed, 0.3 s: hop and glyphs", pet(morning, PetKind::cat, 60, 1, PetAccessory::none), morning, PetCare::feed, 0.3, 0},
        {"trick 1, 0.45 s: jump", pet(morning, PetKind::dog, 3600, 5, PetAccessory::cap), morning, PetCare::trick, 0.45, 1},
        {"trick 2, 0.45 s: roll", pet(morning, PetKind::cat, 3600, 20, PetAccessory::bow), morning, PetCare::trick, 0.45, 2},
        {"trick 3, 0.3 s: spin in depth", pet(morning, PetKind::dog, 3600, 20, PetAccessory::scarf), morning, PetCare::trick, 0.3, 3},
        {"asleep, play 0.3 s", pet(night, PetKind::cat, 3600, 70, PetAccessory::flower), night, PetCare::play, 0.3, 0},
        {"sick at night, empty bowl", pet(night, PetKind::dog, 50 * 3600, 3, PetAccessory::none), night, std::nullopt, 0, 0},
    };
    for (double scale : scales) {
        PlaygroundPainter painter;
        gallery::save(scaled("pet-playground", scale), QSize(3 * 250 + 10, 2 * 270 + 10), [&](QPainter& p) {
            for (int i = 0; i < 6; ++i) {
                const Shot& s = shots[i];
                std::optional<PetReaction> reaction;
                if (s.care)
                    reaction = PetReaction{*s.care, s.now.adding(-s.age)};
                const double x = 10 + (i % 3) * 250, y = 24 + (i / 3) * 270;
                gallery::caption(p, {x, y - 8}, QString::fromLatin1(s.caption));
                p.save();
                p.translate(x, y);
                p.setClipRect(QRectF(0, 0, 240, 240));
                painter.paint(p, playgroundFrame(s.pet, s.now, reaction, s.trick));
                p.restore();
            }
        }, Palette::card(), scale);
    }
}

GALLERY_SHEET("pet-drawings", drawingsSheet);
GALLERY_SHEET("pet-looks", looksSheet);
GALLERY_SHEET("pet-adoption", adoptionSheet);
GALLERY_SHEET("pet-home", homeSheet);
GALLERY_SHEET("pet-playground", playgroundSheet);

} // namespace
