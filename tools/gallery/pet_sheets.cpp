// The pet's sheets: every kind in every stage and feeling, coats and accessories, the adoption
// card, the pet home (also dressing up and asleep) and the playground mid-reaction, at 1× and 2×.

#include "gallery.h"

#include "model/calendar.h"
#include "model/constants.h"
#include "kit/tickers.h"
#include "pet/adoption.h"
#include "pet/pet_drawing.h"
#include "pet/pet_home.h"
#include "pet/pet_tab.h"
#include "pet/playground.h"
#include "state/app_state.h"
#include "store/diagnostics.h"
#include "store/local_store.h"
#include "testing/mailbox/memory_mailbox.h"
#include "testing/platform/virtual_clock.h"
#include "testing/state/couple.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <functional>

using namespace vm;

namespace {

// Draws the pet in two ways and saves each picture at scales 1 and 2. The table and playground
// sheets build pet values by hand and paint them straight into a gallery canvas, with no widget or
// app state. The adoption and home sheets instead build a `GalleryCouple`, change its `AppState`,
// and save the real `PetTab` it hands out. Time there is virtual: advancing the clock changes what
// time it is, while `frames` also ticks the ticker, so each picture depends on the order of these
// calls. The macros at the end register each sheet under its name.
const char* feelingName(PetFeeling f) {
    static const char* names[] = {"sick", "recovering", "sleeping", "hungry", "lonely", "content", "happy"};
    return names[static_cast<int>(f)];
}
// Indexed by the enum's numeric value, so the names must stay in the order in which `PetStage`
// declares its values.
const char* stageName(PetStage s) {
    static const char* names[] = {"baby", "young", "grown", "wise"};
    return names[static_cast<int>(s)];
}

// The order here is the column order of the drawings sheet, which reads both the titles and the
// cells from this array.
constexpr PetFeeling feelings[] = {PetFeeling::sick,   PetFeeling::recovering, PetFeeling::sleeping,
                                   PetFeeling::hungry, PetFeeling::lonely,     PetFeeling::content,
                                   PetFeeling::happy};
constexpr PetStage stages[] = {PetStage::baby, PetStage::young, PetStage::grown, PetStage::wise};
// The tables pick the kind with `r / 4`, so each kind must fill exactly four rows: four stages in
// one sheet, four coats in the other.
constexpr PetKind kinds[] = {PetKind::cat, PetKind::dog};
constexpr double scales[] = {1, 2};

QString scaled(const char* name, double scale) {
    // A whole scale prints without decimals, so "pet-home" at 2 becomes "pet-home-2x".
    return QStringLiteral("%1-%2x").arg(QString::fromLatin1(name)).arg(scale);
}

// A table of pets: one column per column title, one row per row title, each cell the pet that
// `pet(row, column)` gives, at 1× and 2×.
void petTable(const char* name, const QStringList& columns, const QStringList& rows,
              const std::function<PetDrawing(int row, int column)>& pet) {
    // A cell is 92 wide but its tile only 84, which leaves a gap of 8 between pets. Seven columns
    // and eight rows give 84 + 7 * 92 + 10 = 738 by 34 + 8 * 92 + 10 = 780.
    const double cell = 92, left = 84, top = 34;
    const QSize size(int(left + columns.size() * cell + 10), int(top + rows.size() * cell + 10));
    for (double scale : scales) {
        gallery::save(
            scaled(name, scale), size,
            [&](QPainter& p) {
                for (int c = 0; c < columns.size(); ++c)
                    gallery::caption(p, {left + c * cell + 4, 20}, columns[c]);
                for (int r = 0; r < rows.size(); ++r) {
                    const double y = top + r * cell;
                    gallery::caption(p, {8, y + cell / 2}, rows[r]);
                    for (int c = 0; c < columns.size(); ++c) {
                        // Each pet paints from its own origin, so the painter is moved to the cell
                        // and restored afterwards; otherwise the offsets would add up from cell to
                        // cell.
                        p.save();
                        p.translate(left + c * cell, y);
                        p.fillRect(QRectF(0, 0, 84, 84), Palette::cardRaised());
                        pet(r, c).paint(p);
                        p.restore();
                    }
                }
            },
            Palette::card(), scale);
    }
}

QString kindName(PetKind kind) {
    return kind == PetKind::cat ? QStringLiteral("cat ") : QStringLiteral("dog ");
}

void drawingsSheet() {
    QStringList columns, rows;
    for (PetFeeling f : feelings)
        columns << QString::fromLatin1(feelingName(f));
    for (PetKind kind : kinds)
        for (PetStage stage : stages)
            rows << kindName(kind) + QString::fromLatin1(stageName(stage));
    // A time just past the blink, so open eyes show open.
    petTable("pet-drawings", columns, rows, [](int r, int c) {
        // Rows run through the four stages of one kind before the next kind: row 6 gives kinds[1]
        // and stages[2], a grown dog. The last value, 84, matches the tile that `petTable` fills.
        return PetDrawing{kinds[r / 4], PetLook{}, feelings[c], stages[r % 4], 0.5, 84};
    });
}

void looksSheet() {
    const PetCoat coats[] = {PetCoat::peach, PetCoat::cream, PetCoat::grey, PetCoat::choco};
    const PetAccessory accessories[] = {PetAccessory::none, PetAccessory::bow, PetAccessory::flower,
                                        PetAccessory::scarf, PetAccessory::cap};
    // Must list the same coats in the same order as `coats`, since titles come from here and the
    // drawn coat from there.
    const QStringList coatNames = {QStringLiteral("peach"), QStringLiteral("cream"), QStringLiteral("grey"),
                                   QStringLiteral("choco")};
    QStringList rows;
    for (PetKind kind : kinds)
        for (const QString& coat : coatNames)
            rows << kindName(kind) + coat;
    petTable("pet-looks",
             {QStringLiteral("none"), QStringLiteral("bow"), QStringLiteral("flower"),
              QStringLiteral("scarf"), QStringLiteral("cap")},
             rows, [&](int r, int c) {
                 // Row 5 is kinds[1] with coats[1], the cream dog. Feeling, stage and time stay
                 // fixed, so only kind, coat and accessory differ between cells.
                 return PetDrawing{kinds[r / 4],
                                   PetLook{coats[r % 4], accessories[c], {}},
                                   PetFeeling::happy,
                                   PetStage::grown,
                                   0.5,
                                   84};
             });
}

// One paired machine on an in-memory cloud, at 10:00 on a spring day.
struct GalleryCouple {
    GalleryCouple()
        : clock(instantOf(QDate(2026, 5, 12), QTime(10, 0))),
          mine(Settings::inMemory()),
          partner(Settings::inMemory()),
          mailbox(clock), diagnostics(test::quietLog(folder, clock)) {
        // The pairing is written to the stores before `AppState` is created on `mine`, so the
        // state starts out on a store that is already paired.
        test::storePairing(mine, partner, QStringLiteral("Ben"), Pairing::Role::inviter);
        AppState::Environment env = test::stateEnvironment(mine, &mailbox, folder, diagnostics.get(), clock);
        env.liveRoom = false;
        state = AppState::create(env).state;
    }

    // Builds a new tab on the current state. The tab is given raw pointers to the state, clock and
    // ticker, so the couple must outlive it; the sheets declare the couple first, which destroys
    // the tab first.
    std::unique_ptr<PetTab> page() {
        PageContext context;
        context.state = state.get();
        context.clock = &clock;
        context.editing = {[] { return false; }, [](bool) {}};
        auto tab = std::make_unique<PetTab>(context, nullptr, &ticker);
        // Set before `show()`, so the widget counts as shown and gets laid out without a window
        // appearing on the desktop.
        tab->setAttribute(Qt::WA_DontShowOnScreen);
        tab->show();
        return tab;
    }
    // Lets `seconds` of virtual time pass, one frame at a time.
    void frames(double seconds) {
        // The clock moves before the tick, so each tick sees the new time. Whole frames are run
        // until `seconds` is reached: 0.06 takes four frames, about 0.067 s.
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            clock.advance(1.0 / 60);
            ticker.tick();
        }
    }

    // Member order matters: the clock and folder come before what is built from them, and the
    // state is destroyed before the diagnostics, mailbox and stores it was given.
    QTemporaryDir folder;
    VirtualClock clock;
    LocalStore mine, partner;
    MemoryMailbox mailbox;
    std::unique_ptr<Diagnostics> diagnostics;
    std::unique_ptr<AppState> state;
    // The factory returns no frame clock, so ticks come from `frames` and animations advance by
    // exact steps.
    FrameTicker ticker{clock, [] { return std::unique_ptr<FrameClock>(); }};
};

void saveBoth(const char* name, QWidget* widget) {
    // Nested layouts settle through posted events, as they would in the running app.
    QCoreApplication::sendPostedEvents();
    for (double scale : scales)
        gallery::saveWidget(scaled(name, scale), widget, scale, Palette::card().darker(160));
}

void adoptionSheet() {
    GalleryCouple couple;
    auto tab = couple.page();
    saveBoth("pet-adoption", tab.get());
    tab->adoption()->setKind(PetKind::dog);
    couple.clock.advance(1);
    saveBoth("pet-adoption-dog", tab.get());
}

void homeSheet() {
    GalleryCouple couple;
    // Adopted at 10:00, fed at 13:00 the next day, petted at 16:00, and pictured 125 seconds
    // later. The tab is created only after this, so it opens on a pet with a history.
    couple.state->adoptPet(PetKind::cat, QStringLiteral("Mochi"));
    couple.clock.advance(86400 + 3 * 3600);
    couple.state->care(PetCare::feed);
    couple.clock.advance(3 * 3600);
    couple.state->care(PetCare::pet);
    couple.clock.advance(125);
    auto tab = couple.page();
    saveBoth("pet-home", tab.get());
    tab->home()->setCustomizing(true);
    // The look changes before any frame runs, so the mid-flip picture is taken with the new coat
    // and scarf already set.
    couple.state->setPetLook(PetCoat::grey, PetAccessory::scarf);
    couple.frames(0.06); // mid-flip: the care row fading out, the picker in
    saveBoth("pet-home-dressup-flipping", tab.get());
    couple.frames(1);
    saveBoth("pet-home-dressup", tab.get());
    tab->home()->setCustomizing(false);
    couple.frames(1);
    couple.clock.advance(12 * 3600); // 23:xx: asleep, hungry soon
    // Advancing the clock alone does not tick the ticker, so the home is told to refresh after the
    // long jump.
    tab->home()->refresh();
    saveBoth("pet-home-asleep", tab.get());
}

void playgroundSheet() {
    const Date morning = instantOf(QDate(2026, 5, 12), QTime(10, 0));
    const Date night = instantOf(QDate(2026, 5, 12), QTime(23, 30));
    // Times are given as ages before `now`: `fedAgo` in seconds, `days` in days. Keep `fedAgo`
    // plus 20 hours below the pet's age, or the earlier meal would precede the adoption. The
    // tightest shot is the sick dog: meals 70 and 50 hours ago, adopted 72 hours ago.
    auto pet = [](Date now, PetKind kind, double fedAgo, double days, PetAccessory accessory) {
        Pet p;
        p.adoption = {kind, QStringLiteral("Mochi"), now.adding(-days * 86400)};
        p.look = {kind == PetKind::cat ? PetCoat::peach : PetCoat::choco, accessory, {}};
        // Fed regularly before, so only the last meal's age decides.
        p.care.append({{PetCare::feed, now.adding(-fedAgo - 20 * 3600)}, true});
        p.care.append({{PetCare::feed, now.adding(-fedAgo)}, true});
        return p;
    };
    // With no `care` there is no reaction, and `age` is then ignored.
    struct Shot {
        const char* caption;
        Pet pet;
        Date now;
        std::optional<PetCare> care;
        double age;
        int trick;
    };
    const Shot shots[] = {
        {"feed, 0.3 s: hop and glyphs", pet(morning, PetKind::cat, 60, 1, PetAccessory::none), morning,
         PetCare::feed, 0.3, 0},
        {"trick 1, 0.45 s: jump", pet(morning, PetKind::dog, 3600, 5, PetAccessory::cap), morning,
         PetCare::trick, 0.45, 1},
        {"trick 2, 0.45 s: roll", pet(morning, PetKind::cat, 3600, 20, PetAccessory::bow), morning,
         PetCare::trick, 0.45, 2},
        {"trick 3, 0.3 s: spin in depth", pet(morning, PetKind::dog, 3600, 20, PetAccessory::scarf), morning,
         PetCare::trick, 0.3, 3},
        {"asleep, play 0.3 s", pet(night, PetKind::cat, 3600, 70, PetAccessory::flower), night, PetCare::play,
         0.3, 0},
        {"sick at night, empty bowl", pet(night, PetKind::dog, 50 * 3600, 3, PetAccessory::none), night,
         std::nullopt, 0, 0},
    };
    for (double scale : scales) {
        // One painter serves all six shots of a scale, and the next scale starts with a new one.
        PlaygroundPainter painter;
        gallery::save(
            scaled("pet-playground", scale), QSize(3 * 250 + 10, 2 * 270 + 10),
            [&](QPainter& p) {
                // The count must match `shots`, and the canvas size above allows for three columns
                // and two rows.
                for (int i = 0; i < 6; ++i) {
                    const Shot& s = shots[i];
                    std::optional<PetReaction> reaction;
                    // The reaction is dated `age` seconds before the shot's own time, which
                    // freezes it partway: 0.45 shows a trick 0.45 s after it began.
                    if (s.care)
                        reaction = PetReaction{*s.care, s.now.adding(-s.age)};
                    // Shot 4 falls in column 1, row 1, so x = 10 + 250 = 260 and y = 24 + 270 =
                    // 294, with its caption 8 above.
                    const double x = 10 + (i % 3) * 250, y = 24 + (i / 3) * 270;
                    gallery::caption(p, {x, y - 8}, QString::fromLatin1(s.caption));
                    p.save();
                    p.translate(x, y);
                    // Set after the translation, so the clip is in the shot's own coordinates;
                    // `restore` lifts it before the next caption is drawn.
                    p.setClipRect(QRectF(0, 0, 240, 240));
                    painter.paint(p, playgroundFrame(s.pet, s.now, reaction, s.trick));
                    p.restore();
                }
            },
            Palette::card(), scale);
    }
}

GALLERY_SHEET("pet-drawings", drawingsSheet);
GALLERY_SHEET("pet-looks", looksSheet);
// The two sheets that build a real `PetTab` register with the speaking macro, while those that
// only paint use the plain one.
GALLERY_SPEAKING_SHEET("pet-adoption", adoptionSheet);
GALLERY_SPEAKING_SHEET("pet-home", homeSheet);
GALLERY_SHEET("pet-playground", playgroundSheet);

} // namespace
