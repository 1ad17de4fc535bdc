// The settings page: each control writes through the couple state or the settings store, the
// login item shows its real state, the language choice restarts the app only once a new instance
// runs, and every showing is built fresh.

#include "model/calendar.h"
#include "model/constants.h"
#include "kit/photo_style.h"
#include "kit/small_segmented.h"
#include "kit/tickers.h"
#include "notch/open_notch_view.h"
#include "platform/error.h"
#include "platform/login_item.h"
#include "platform/translations.h"
#include "settings/anniversary_picker.h"
#include "settings/notch_switch.h"
#include "settings/setting_card.h"
#include "settings/settings_panel.h"
#include "state/app_state.h"
#include "store/diagnostics.h"
#include "testing/mailbox/memory_mailbox.h"
#include "testing/platform/virtual_clock.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QTest>

#include <memory>

namespace vm {
namespace {

// Stands in for the system's login item. Tests set `enabled` directly to imitate a change made
// outside the app, and `refuses` to make the next changes fail.
class FakeLoginItem : public LoginItem {
public:
    bool isEnabled() const override { return enabled; }
    void setEnabled(bool on) override {
        // The throw comes before the write, so a refused change leaves `enabled` as it was and the
        // panel can read back the unchanged state.
        if (refuses)
            throw FileError(13, QStringLiteral("refused"));
        enabled = on;
    }
    bool enabled = false;
    bool refuses = false;
};

const QString languagesKey = QString::fromLatin1(AppLanguages::key);

// Holds everything a settings page needs, in memory or in a temporary folder. The constructor
// builds the paired state once; show() then builds a panel on it, as often as a test asks, so what
// one showing stores is there for the next.
class SettingsPage : public ::testing::Test {
protected:
    SettingsPage() {
        Diagnostics::Options options;
        options.logsFolder = QString();
        options.clock = &clock;
        options.systemLog = [](const QString&) {};
        log = std::make_unique<Diagnostics>(options);
        // A paired store: the partner's key and a stored pairing.
        LocalStore partner(Settings::inMemory());
        store.privateKey(); // made before the pairing is stored, as pairing does
        store.save(Pairing{store.myId(), partner.myId(), QStringLiteral("Ben"), QStringLiteral("K7P2QX"),
                           Pairing::Role::inviter, partner.privateKey().publicKey()},
                   QString::fromLatin1(LocalStore::Key::pairing));
        AppState::Environment env(store, &mailbox);
        env.photosFolder = photos.path();
        env.liveRoom = false;
        env.clock = &clock;
        env.diagnostics = log.get();
        state = AppState::create(env).state;
        // ASSERT_TRUE cannot be used in a constructor, since it returns from the function. A test
        // that must stop without a state asserts it again itself.
        EXPECT_TRUE(state);
    }

    // Fills in the services a test left unset and keeps the ones it gave, except for the relaunch
    // hooks and the version, which are replaced on every call so that the counters and the version
    // text stay predictable.
    SettingsPanel* show(SettingsServices services = {}) {
        if (!services.loginItem)
            services.loginItem = &loginItem;
        if (!services.photoStyle)
            services.photoStyle = &photoStyle;
        // The return value tells the panel whether the new instance runs. Tests clear `startWorks`
        // to take the failing path; the attempt is counted either way.
        services.relaunch.startNewInstance = [this] {
            ++starts;
            return startWorks;
        };
        services.relaunch.quit = [this] { ++quits; };
        if (!services.openUrl)
            services.openUrl = [this](const QUrl& url) {
                opened << url;
                return true;
            };
        services.version = QStringLiteral("1.2.3");
        PageContext context;
        context.state = state.get();
        context.clock = &clock;
        // The new panel is built before reset() deletes the old one. Pointers fetched with child()
        // from an earlier showing dangle after this line, so fetch them again. The parent is null,
        // which leaves the unique_ptr as sole owner.
        panel.reset(static_cast<SettingsPanel*>(SettingsPanel::factory(services)(context, nullptr)));
        panel->resize(580, 900);
        panel->show();
        return panel.get();
    }

    template <class T>
    T* child(const char* name) const {
        // The search covers the whole widget tree under the panel. A missing name records a
        // failure and yields null without ending the test.
        T* found = panel->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    void clickOption(SmallSegmented* control, int index) {
        // Clicks the middle of the option as a user would, so the control's own hit testing and
        // change signal take part. Indexes start at 0.
        QTest::mouseClick(control, Qt::LeftButton, {}, control->optionRect(index).center().toPoint());
    }
    QStringList storedLanguages() const { return AppLanguages::stored(store.defaults()); }
    // Writes the bytes unchecked, so a test can store malformed JSON, while storedLanguages()
    // reads through the app's own parser.
    void storeLanguages(const QByteArray& json) { store.defaults().setData(languagesKey, json); }

    // Members are destroyed in reverse order: the panel first, later the state, and after it the
    // mailbox, store, log and clock that the state was given. Keep that order when adding a
    // member.
    QTemporaryDir photos;
    // Time stands at 09:00 UTC on 17 December 2026. The picker's latest day and the end of the
    // one-hour hiding are both checked against it.
    VirtualClock clock{Date::fromQDateTime(QDateTime(QDate(2026, 12, 17), QTime(9, 0), Qt::UTC))};
    std::unique_ptr<Diagnostics> log;
    LocalStore store{Settings::inMemory()};
    MemoryMailbox mailbox{clock};
    std::unique_ptr<AppState> state;
    FakeLoginItem loginItem;
    PhotoStyleSetting photoStyle{Settings::inMemory()};
    std::unique_ptr<SettingsPanel> panel;
    int starts = 0;
    int quits = 0;
    bool startWorks = true;
    QList<QUrl> opened;
};

TEST_F(SettingsPage, EachShowingIsBuiltFreshAndReadsTheLoginItemAgain) {
    ASSERT_TRUE(state);
    show();
    auto* loginSwitch = child<NotchSwitch>("openAtLogin");
    EXPECT_FALSE(loginSwitch->isChecked());
    loginItem.refuses = true;
    QTest::mouseClick(loginSwitch, Qt::LeftButton);
    EXPECT_TRUE(panel->error());
    // Closed and opened again: the real state, and no old message.
    loginItem.refuses = false;
    // Set behind the panel's back rather than by a click, so only a fresh read while building can
    // turn the new switch on.
    loginItem.enabled = true;
    show();
    EXPECT_TRUE(child<NotchSwitch>("openAtLogin")->isChecked());
    EXPECT_FALSE(panel->error());
    auto* card = child<SettingCard>("openAtLoginCard");
    EXPECT_EQ(card->detail(), QStringLiteral("Your notch is there every time you log in."));
    EXPECT_FALSE(card->warns());
}

// Clicks the same switch three times: on, then off but refused, then off for real. The switch has
// to follow the login item after each click, not the click itself.
TEST_F(SettingsPage, TheLoginSwitchShowsTheRealStateAndWarnsWhenRefused) {
    show();
    auto* loginSwitch = child<NotchSwitch>("openAtLogin");
    auto* card = child<SettingCard>("openAtLoginCard");
    QTest::mouseClick(loginSwitch, Qt::LeftButton);
    EXPECT_TRUE(loginItem.enabled);
    EXPECT_TRUE(loginSwitch->isChecked());
    loginItem.refuses = true;
    QTest::mouseClick(loginSwitch, Qt::LeftButton);
    EXPECT_TRUE(loginSwitch->isChecked()); // still on: the change was refused
    EXPECT_EQ(card->detail(), QStringLiteral("Couldn't change this right now. Try again later."));
    EXPECT_TRUE(card->warns());
    loginItem.refuses = false;
    // The same click now goes through, and its success also has to take down the warning left by
    // the refusal.
    QTest::mouseClick(loginSwitch, Qt::LeftButton);
    EXPECT_FALSE(loginSwitch->isChecked());
    EXPECT_FALSE(card->warns());
}

TEST_F(SettingsPage, MoodWordsWriteThroughTheCoupleState) {
    show();
    auto* mood = child<NotchSwitch>("moodWords");
    EXPECT_TRUE(mood->isChecked());
    QTest::mouseClick(mood, Qt::LeftButton);
    EXPECT_FALSE(state->showsMoodWord());
    EXPECT_EQ(store.defaults().boolean(QStringLiteral("showsMoodWord")), false);
    // The other direction: a change made in the state, not by the switch, must reach the panel
    // that is already showing.
    state->setShowsMoodWord(true);
    EXPECT_TRUE(mood->isChecked());
}

TEST_F(SettingsPage, TheAnniversaryPickerOffersNoFutureDayAndHandsEveryPickOn) {
    show();
    auto* picker = child<AnniversaryPicker>("anniversary");
    EXPECT_EQ(picker->label(), QStringLiteral("Choose a date"));
    QTest::mouseClick(picker, Qt::LeftButton);
    ASSERT_TRUE(picker->isChoosing());
    QCalendarWidget* calendar = picker->calendar();
    EXPECT_EQ(calendar->maximumDate(), QDate(2026, 12, 17));
    // No date is stored yet, so the calendar starts on today, which is also the last day it
    // allows.
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 12, 17));
    // The signal is emitted by hand, which hands a day on but does not move the calendar's own
    // selection. That is why the selection is set separately before the arrow keys are tried.
    emit calendar->clicked(QDate(2024, 2, 14));
    EXPECT_EQ(state->togetherSince(), instantOf(QDate(2024, 2, 14), QTime(0, 0)));
    EXPECT_TRUE(picker->isChoosing()); // stays open for another pick
    EXPECT_EQ(picker->label(), QStringLiteral("Feb 14, 2024"));
    // The arrow keys move the day, and every day they reach is handed on at once.
    calendar->setSelectedDate(QDate(2024, 2, 14));
    // The calendar's day grid is an internal child view without a public accessor. It is found by
    // type because the key presses have to go to it.
    QWidget* days = calendar->findChild<QAbstractItemView*>();
    ASSERT_TRUE(days);
    QTest::keyClick(days, Qt::Key_Left);
    EXPECT_EQ(state->togetherSince(), instantOf(QDate(2024, 2, 13), QTime(0, 0)));
    // Left moved one day, from the 14th to the 13th; Up moves one week, from the 13th to the 6th.
    QTest::keyClick(days, Qt::Key_Up);
    EXPECT_EQ(state->togetherSince(), instantOf(QDate(2024, 2, 6), QTime(0, 0)));
    picker->toggle();
    EXPECT_FALSE(picker->isChoosing());
}

// Where the calendar opens for a button, in a card 620 × 318 at the screen's (100, 32).
TEST(AnniversaryCalendar, OpensUnderOverOrBesideTheButtonAndNeverLeavesTheCard) {
    // In screen coordinates the card's right edge is at 100 + 620 = 720 and its bottom at 32 + 318
    // = 350.
    const QRect card(100, 32, 620, 318);
    const QSize popover(290, 230);
    // The expected corners keep 4 pixels to the button and 8 to the card's edge. In the first
    // case, centring 290 pixels under a button whose middle is near 620 would end at about 765,
    // past 720. So the left side becomes 720 - 8 - 290 = 422, and the top is 50 + 24 + 4 = 78.
    const struct {
        const char* name;
        QRect button;
        // For "over", the top is 300 - 4 - 230 = 66. A button at y 160 has no room either way:
        // below would end at 188 + 230 = 418, above would start at -74. Beside it, the left side
        // is 560 - 4 - 290 = 266 or 130 + 120 + 4 = 254.
        QRect expected;
    } cases[] = {
        // Room under it: centred under the button, pulled in from the card's right edge.
        {"under", QRect(560, 50, 120, 24), QRect(QPoint(422, 78), popover)},
        // Room over it only.
        {"over", QRect(300, 300, 120, 24), QRect(QPoint(214, 66), popover)},
        // Neither: beside it on the roomier side, level with it as far as the card allows.
        {"beside, left", QRect(560, 160, 120, 24), QRect(QPoint(266, 56), popover)},
        {"beside, right", QRect(130, 160, 120, 24), QRect(QPoint(254, 56), popover)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = AnniversaryPicker::placement(popover, c.button, card);
        EXPECT_EQ(placed, c.expected);
        // These two rules hold for every row whatever its expected corner, so a wrong number in
        // the table cannot pass unnoticed.
        EXPECT_TRUE(card.contains(placed));
        EXPECT_FALSE(placed.intersects(c.button));
    }
}

// The real calendar opened by a click in the open notch's card, in each language and at the
// anniversary's two places (where the settings open, and scrolled to the top of the page).
TEST_F(SettingsPage, TheAnniversaryCalendarStaysInsideTheCardInTheNotchColours) {
    struct Language {
        QLocale locale;
        const char* previous;
        const char* next;
    };
    const Language languages[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "Previous month", "Next month"},
        {QLocale(QLocale::French, QLocale::France), "Mois précédent", "Mois suivant"},
        {QLocale(QLocale::German, QLocale::Germany), "Vorheriger Monat", "Nächster Monat"},
    };
    state->setTogetherSince(instantOf(QDate(2023, 5, 9), QTime(0, 0)));
    FrameTicker ticker(clock, [] { return std::unique_ptr<FrameClock>(); });
    for (const Language& language : languages) {
        SCOPED_TRACE(language.locale.name().toStdString());
        // The locale and the translations are switched before the card is built, so its widgets
        // are created in that language.
        QLocale::setDefault(language.locale);
        installTranslations(language.locale);
        PageContext context;
        context.state = state.get();
        context.clock = &clock;
        SettingsServices services;
        services.loginItem = &loginItem;
        services.photoStyle = &photoStyle;
        OpenNotchView card(*state, {}, SettingsPanel::factory(services), context, NotchTab::home, true, ticker);
        // The same 620 × 318 size as in the placement test, here with real widgets.
        card.setGeometry(300, 32, 620, 318);
        card.show();
        auto* picker = card.findChild<AnniversaryPicker*>(QStringLiteral("anniversary"));
        auto* scroll = card.findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
        ASSERT_TRUE(picker && scroll);
        // The calendar opens in a window of its own, so card, button and popover can only be
        // compared in screen coordinates.
        const QRect cardOnScreen(card.mapToGlobal(QPoint(0, 0)), card.size());
        for (bool scrolled : {false, true}) {
            SCOPED_TRACE(scrolled ? "scrolled" : "as opened");
            if (scrolled) {
                // Going to the very bottom first makes the next call approach the picker from
                // below. With margins of 0 it scrolls back just far enough to put the picker at
                // the top edge of the view.
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                scroll->ensureWidgetVisible(picker, 0, 0);
            }
            QTest::mouseClick(picker, Qt::LeftButton);
            ASSERT_TRUE(picker->isChoosing());
            QWidget* popover = picker->calendar()->window();
            const QRect popoverOnScreen = popover->frameGeometry();
            const QRect buttonOnScreen(picker->mapToGlobal(QPoint(0, 0)), picker->size());
            EXPECT_TRUE(cardOnScreen.contains(popoverOnScreen)) << popoverOnScreen.x() << "," << popoverOnScreen.y()
                                                                << " " << popoverOnScreen.width() << "×"
                                                                << popoverOnScreen.height();
            EXPECT_FALSE(popoverOnScreen.intersects(buttonOnScreen));

            // The month arrows: named in the language, drawn in the notch's pink, not the
            // toolkit's green.
            for (const auto& [name, expected] : {std::pair{"qt_calendar_prevmonth", language.previous},
                                                 std::pair{"qt_calendar_nextmonth", language.next}}) {
                // These are the object names Qt gives its own month buttons; QCalendarWidget has
                // no accessor for them.
                auto* arrow = picker->calendar()->findChild<QToolButton*>(QLatin1String(name));
                ASSERT_TRUE(arrow);
                EXPECT_EQ(arrow->accessibleName(), QString::fromUtf8(expected));
                const QImage drawn = arrow->grab().toImage();
                int pink = 0, green = 0;
                for (int y = 0; y < drawn.height(); ++y)
                    for (int x = 0; x < drawn.width(); ++x) {
                        const QColor c = drawn.pixelColor(x, y);
                        // Each comparison adds 0 or 1. A pixel counts as green when green leads
                        // both red and blue by more than 40: (100, 180, 120) counts, a grey (150,
                        // 150, 150) does not.
                        green += c.green() > c.red() + 40 && c.green() > c.blue() + 40;
                        // A tolerance of under 30 per channel still accepts pixels slightly
                        // blended at the arrow's edges.
                        pink += std::abs(c.red() - Palette::pink().red()) < 30 &&
                                std::abs(c.green() - Palette::pink().green()) < 30 &&
                                std::abs(c.blue() - Palette::pink().blue()) < 30;
                    }
                // More than 10 pink pixels shows that an arrow was really drawn; a blank button
                // would pass the green check alone.
                EXPECT_GT(pink, 10) << name;
                EXPECT_EQ(green, 0) << name;
            }
            // The days on the raised card, not the toolkit's white.
            auto* days = picker->calendar()->findChild<QAbstractItemView*>();
            ASSERT_TRUE(days);
            const QImage grid = days->grab().toImage();
            // Samples the grid's lower left corner as background, a little inside the edge.
            EXPECT_EQ(grid.pixelColor(2, grid.height() - 3), Palette::cardRaised());
            // Closed again so that the next pass, scrolled this time, opens it with a fresh click
            // and gets a new placement.
            picker->toggle();
            ASSERT_FALSE(picker->isChoosing());
        }
    }
    // The default locale and the translations belong to the whole process, and other tests compare
    // English texts.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Covers both directions for the photo style, then the two ways of hiding.
TEST_F(SettingsPage, PhotoStyleAndHidingWriteTheirSettings) {
    show();
    auto* styles = child<SmallSegmented>("photoStyle");
    EXPECT_EQ(styles->selection(), 0);
    clickOption(styles, 1);
    EXPECT_EQ(photoStyle.style(), PhotoStyle::mono);
    // Changed in the setting itself; the control that is already showing has to move to the
    // matching option.
    photoStyle.setStyle(PhotoStyle::original);
    EXPECT_EQ(styles->selection(), 2);

    QTest::mouseClick(child<QPushButton>("hide-hour"), Qt::LeftButton);
    // The virtual clock stands still between click and check, so the end is exactly 3600 seconds
    // ahead and needs no tolerance.
    EXPECT_EQ(state->hiddenUntil(), clock.now().adding(3600));
    QTest::mouseClick(child<QPushButton>("hide-untilBack"), Qt::LeftButton);
    // The second choice replaces the hour still running; hiding without an end is stored as the
    // distant future.
    EXPECT_EQ(state->hiddenUntil(), Date::distantFuture());
}

// What the language control shows for what is stored, and what choosing does.
TEST_F(SettingsPage, TheLanguageControlMapsWhatIsStoredAsTheLaunchDoes) {
    struct Case {
        QByteArray stored; // empty: nothing stored
        int shown;
        QString launch;
    };
    // Each row checks that the control and the launch agree. The first entry decides, so
    // ["de","en"] gives option 3 and German. "fr-CA" is not an exact match for an offered code, so
    // it counts as the system's language, as do an empty list, a number and text that is not JSON.
    const Case cases[] = {
        {"", 0, QStringLiteral("system")},           {R"(["fr"])", 2, QStringLiteral("fr")},
        {R"(["de","en"])", 3, QStringLiteral("de")}, {R"(["fr-CA"])", 0, QStringLiteral("system")},
        {"[]", 0, QStringLiteral("system")},         {R"([1])", 0, QStringLiteral("system")},
        {"not json", 0, QStringLiteral("system")},   {R"(["system"])", 0, QStringLiteral("system")},
    };
    // Japanese is in none of the rows, so falling back to the system cannot be mistaken for a
    // stored choice.
    const QLocale system(QLocale::Japanese, QLocale::Japan);
    for (const Case& c : cases) {
        // Cleared first, because the store outlives each showing and a row with nothing stored
        // would otherwise see the previous row's list.
        store.defaults().remove(languagesKey);
        if (!c.stored.isEmpty())
            storeLanguages(c.stored);
        show();
        EXPECT_EQ(child<SmallSegmented>("language")->selection(), c.shown) << c.stored.constData();
        const QLocale launch = AppLanguages::launchLocale(store.defaults(), system);
        // A locale name such as "fr_FR" is cut to its first two letters to compare it with the
        // table.
        EXPECT_EQ(launch == system ? QStringLiteral("system") : launch.name().left(2), c.launch) << c.stored.constData();
    }
}

TEST_F(SettingsPage, ChoosingALanguageStoresItAndQuitsOnlyOnceTheNewInstanceRuns) {
    show();
    auto* languages = child<SmallSegmented>("language");
    // The current choice again: nothing.
    clickOption(languages, 0);
    // Choosing what is already selected neither restarts the app nor writes a list.
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(store.defaults().contains(languagesKey));

    clickOption(languages, 2);
    EXPECT_EQ(storedLanguages(), QStringList{QStringLiteral("fr")});
    EXPECT_EQ(starts, 1);
    // Quitting follows a start that reported success. If it came first, a failed start would leave
    // the user with no app running.
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(languages->selection(), 2);

    // The new instance does not start: stay, say so, and the choice holds for the next launch.
    startWorks = false;
    clickOption(languages, 3);
    EXPECT_EQ(starts, 2);
    // The second start was tried but failed, so the count of quits stays at 1 while the new choice
    // is already stored.
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(storedLanguages(), QStringList{QStringLiteral("de")});
    // Compares only the end of each line, so whatever the log puts before the message does not
    // matter.
    EXPECT_TRUE(std::any_of(log->lines().begin(), log->lines().end(), [](const QString& line) {
        return line.endsWith(QStringLiteral("settings: language de, restart FAILED; it applies at the next launch"));
    }));

    // System removes the stored list and restarts.
    startWorks = true;
    clickOption(languages, 0);
    // The system's language is stored as the absence of the key, not as a value of its own.
    EXPECT_FALSE(store.defaults().contains(languagesKey));
    EXPECT_EQ(quits, 2);
}

// A stored code the control cannot show used to stick for good: System was already "current".
TEST_F(SettingsPage, SystemClearsAStoredCodeTheControlCannotShow) {
    storeLanguages(R"(["fr-CA"])");
    show();
    auto* languages = child<SmallSegmented>("language");
    ASSERT_EQ(languages->selection(), 0);
    // Option 0 is already selected, so this click changes nothing on the control, yet it must
    // still remove the stored list.
    clickOption(languages, 0);
    EXPECT_FALSE(store.defaults().contains(languagesKey));
    EXPECT_EQ(starts, 0); // the app already runs in the system's language
    EXPECT_EQ(languages->selection(), 0);
}

TEST_F(SettingsPage, WithoutAMailAppWriteToUsSaysSoAndOffersTheAddressToCopy) {
    SettingsServices services;
    services.supportAddress = QUrl(QStringLiteral("mailto:hello@velmarin.app"));
    // The desktop's own opener, with nothing here that handles mail links.
    int tries = 0;
    // Passed in explicitly, so show() keeps it instead of the recording opener that reports
    // success.
    services.openUrl = [&tries](const QUrl& url) {
        ++tries;
        return QDesktopServices::openUrl(url);
    };
    // Asks the real desktop with a bare mail link. If something opens it, the failure this test
    // needs cannot happen here.
    if (QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:"))))
        GTEST_SKIP() << "this desktop handles mail links";
    show(services);
    // As tall as the open notch shows it: the footer starts below what shows.
    panel->resize(580, 240);
    auto* scroll = child<QScrollArea>("settingsScroll");
    // Starting at the top with the copy button hidden makes the later position the result of the
    // click alone.
    ASSERT_EQ(scroll->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(child<QPushButton>("copySupportAddress")->isVisible());
    // The event goes straight to the widget, so the click arrives although the footer is scrolled
    // out of view.
    QTest::mouseClick(child<QPushButton>("writeToUs"), Qt::LeftButton);
    EXPECT_EQ(tries, 1);
    QLabel* said = nullptr;
    // The message is looked up by its text and must be visible, since a hidden label with the same
    // words would tell the user nothing.
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == QStringLiteral("No mail app opened on this computer. Copy our "
                                                                  "address instead: hello@velmarin.app"))
            said = label;
    ASSERT_TRUE(said);
    auto* copy = child<QPushButton>("copySupportAddress");
    ASSERT_TRUE(copy->isVisible());
    // The answer and its button are scrolled into view, whole, at once.
    const QRect shown = scroll->viewport()->rect();
    for (QWidget* part : {static_cast<QWidget*>(said), static_cast<QWidget*>(copy)})
        EXPECT_TRUE(shown.contains(QRect(part->mapTo(scroll->viewport(), QPoint(0, 0)), part->size())))
            << part->metaObject()->className() << " at " << part->mapTo(scroll->viewport(), QPoint(0, 0)).y()
            << " of " << shown.height();
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scroll->verticalScrollBar()->maximum());
    // Emptied first, so text left from earlier cannot pass for a copied address. The copy holds
    // the bare address without the mailto: scheme.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("hello@velmarin.app"));
}

TEST_F(SettingsPage, TheFooterWritesToUsAndOffersUpdatesOnlyWithAnUpdater) {
    show();
    // Uses findChild directly because the button is meant to be absent, and child() would record
    // that as a failure.
    EXPECT_FALSE(panel->findChild<QPushButton*>(QStringLiteral("checkForUpdates")));
    QTest::mouseClick(child<QPushButton>("writeToUs"), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().scheme(), QStringLiteral("mailto"));
    // Without a query the mail opens with no subject or text filled in.
    EXPECT_FALSE(opened.first().hasQuery());

    int checks = 0;
    SettingsServices services;
    // Supplying this callback is what makes the update button appear; the first showing had none.
    services.checkForUpdates = [&] { ++checks; };
    show(services);
    QTest::mouseClick(child<QPushButton>("checkForUpdates"), Qt::LeftButton);
    EXPECT_EQ(checks, 1);
    bool versionShown = false;
    // Looks through the labels of the second panel, since show() has replaced the first. The
    // number is the one show() sets.
    for (QLabel* label : panel->findChildren<QLabel*>())
        versionShown |= label->text() == QStringLiteral("Velmarin 1.2.3");
    EXPECT_TRUE(versionShown);
}

} // namespace
} // namespace vm
