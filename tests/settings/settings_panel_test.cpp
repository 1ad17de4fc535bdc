// The settings page: each control writes through the couple state or the settings store, the
// login item shows its real state, the language choice restarts the app only once a new instance
// runs, and every showing is built fresh.

#include "model/calendar.h"
#include "kit/photo_style.h"
#include "kit/small_segmented.h"
#include "platform/error.h"
#include "platform/login_item.h"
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
#include <QTemporaryDir>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QTest>

#include <memory>

namespace vm {
namespace {

class FakeLoginItem : public LoginItem {
public:
    bool isEnabled() const override { return enabled; }
    void setEnabled(bool on) override {
        if (refuses)
            throw FileError(13, QStringLiteral("refused"));
        enabled = on;
    }
    bool enabled = false;
    bool refuses = false;
};

const QString languagesKey = QString::fromLatin1(AppLanguages::key);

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
        EXPECT_TRUE(state);
    }

    SettingsPanel* show(SettingsServices services = {}) {
        if (!services.loginItem)
            services.loginItem = &loginItem;
        if (!services.photoStyle)
            services.photoStyle = &photoStyle;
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
        panel.reset(static_cast<SettingsPanel*>(SettingsPanel::factory(services)(context, nullptr)));
        panel->resize(580, 900);
        panel->show();
        return panel.get();
    }

    template <class T>
    T* child(const char* name) const {
        T* found = panel->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    void clickOption(SmallSegmented* control, int index) {
        QTest::mouseClick(control, Qt::LeftButton, {}, control->optionRect(index).center().toPoint());
    }
    QStringList storedLanguages() const { return AppLanguages::stored(store.defaults()); }
    void storeLanguages(const QByteArray& json) { store.defaults().setData(languagesKey, json); }

    QTemporaryDir photos;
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
    loginItem.enabled = true;
    show();
    EXPECT_TRUE(child<NotchSwitch>("openAtLogin")->isChecked());
    EXPECT_FALSE(panel->error());
    auto* card = child<SettingCard>("openAtLoginCard");
    EXPECT_EQ(card->detail(), QStringLiteral("Your notch is there every time you log in."));
    EXPECT_FALSE(card->warns());
}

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
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 12, 17));
    emit calendar->clicked(QDate(2024, 2, 14));
    EXPECT_EQ(state->togetherSince(), instantOf(QDate(2024, 2, 14), QTime(0, 0)));
    EXPECT_TRUE(picker->isChoosing()); // stays open for another pick
    EXPECT_EQ(picker->label(), QStringLiteral("Feb 14, 2024"));
    // The arrow keys move the day, and every day they reach is handed on at once.
    calendar->setSelectedDate(QDate(2024, 2, 14));
    QWidget* days = calendar->findChild<QAbstractItemView*>();
    ASSERT_TRUE(days);
    QTest::keyClick(days, Qt::Key_Left);
    EXPECT_EQ(state->togetherSince(), instantOf(QDate(2024, 2, 13), QTime(0, 0)));
    QTest::keyClick(days, Qt::Key_Up);
    EXPECT_EQ(state->togetherSince(), instantOf(QDate(2024, 2, 6), QTime(0, 0)));
    picker->toggle();
    EXPECT_FALSE(picker->isChoosing());
}

TEST_F(SettingsPage, PhotoStyleAndHidingWriteTheirSettings) {
    show();
    auto* styles = child<SmallSegmented>("photoStyle");
    EXPECT_EQ(styles->selection(), 0);
    clickOption(styles, 1);
    EXPECT_EQ(photoStyle.style(), PhotoStyle::mono);
    photoStyle.setStyle(PhotoStyle::original);
    EXPECT_EQ(styles->selection(), 2);

    QTest::mouseClick(child<QPushButton>("hide-hour"), Qt::LeftButton);
    EXPECT_EQ(state->hiddenUntil(), clock.now().adding(3600));
    QTest::mouseClick(child<QPushButton>("hide-untilBack"), Qt::LeftButton);
    EXPECT_EQ(state->hiddenUntil(), Date::distantFuture());
}

// What the language control shows for what is stored, and what choosing does.
TEST_F(SettingsPage, TheLanguageControlMapsWhatIsStoredAsTheLaunchDoes) {
    struct Case {
        QByteArray stored; // empty: nothing stored
        int shown;
        QString launch;
    };
    const Case cases[] = {
        {"", 0, QStringLiteral("system")},           {R"(["fr"])", 2, QStringLiteral("fr")},
        {R"(["de","en"])", 3, QStringLiteral("de")}, {R"(["fr-CA"])", 0, QStringLiteral("system")},
        {"[]", 0, QStringLiteral("system")},         {R"([1])", 0, QStringLiteral("system")},
        {"not json", 0, QStringLiteral("system")},   {R"(["system"])", 0, QStringLiteral("system")},
    };
    const QLocale system(QLocale::Japanese, QLocale::Japan);
    for (const Case& c : cases) {
        store.defaults().remove(languagesKey);
        if (!c.stored.isEmpty())
            storeLanguages(c.stored);
        show();
        EXPECT_EQ(child<SmallSegmented>("language")->selection(), c.shown) << c.stored.constData();
        const QLocale launch = AppLanguages::launchLocale(store.defaults(), system);
        EXPECT_EQ(launch == system ? QStringLiteral("system") : launch.name().left(2), c.launch) << c.stored.constData();
    }
}

TEST_F(SettingsPage, ChoosingALanguageStoresItAndQuitsOnlyOnceTheNewInstanceRuns) {
    show();
    auto* languages = child<SmallSegmented>("language");
    // The current choice again: nothing.
    clickOption(languages, 0);
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(store.defaults().contains(languagesKey));

    clickOption(languages, 2);
    EXPECT_EQ(storedLanguages(), QStringList{QStringLiteral("fr")});
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(languages->selection(), 2);

    // The new instance does not start: stay, say so, and the choice holds for the next launch.
    startWorks = false;
    clickOption(languages, 3);
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(storedLanguages(), QStringList{QStringLiteral("de")});
    EXPECT_TRUE(std::any_of(log->lines().begin(), log->lines().end(), [](const QString& line) {
        return line.endsWith(QStringLiteral("settings: language de, restart FAILED; it applies at the next launch"));
    }));

    // System removes the stored list and restarts.
    startWorks = true;
    clickOption(languages, 0);
    EXPECT_FALSE(store.defaults().contains(languagesKey));
    EXPECT_EQ(quits, 2);
}

// A stored code the control cannot show used to stick for good: System was already "current".
TEST_F(SettingsPage, SystemClearsAStoredCodeTheControlCannotShow) {
    storeLanguages(R"(["fr-CA"])");
    show();
    auto* languages = child<SmallSegmented>("language");
    ASSERT_EQ(languages->selection(), 0);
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
    services.openUrl = [&tries](const QUrl& url) {
        ++tries;
        return QDesktopServices::openUrl(url);
    };
    if (QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:"))))
        GTEST_SKIP() << "this desktop handles mail links";
    show(services);
    EXPECT_FALSE(child<QPushButton>("copySupportAddress")->isVisible());
    QTest::mouseClick(child<QPushButton>("writeToUs"), Qt::LeftButton);
    EXPECT_EQ(tries, 1);
    bool said = false;
    for (QLabel* label : panel->findChildren<QLabel*>())
        said |= label->isVisible() && label->text() == QStringLiteral("No mail app opened on this computer. Copy our "
                                                                      "address instead: hello@velmarin.app");
    EXPECT_TRUE(said);
    auto* copy = child<QPushButton>("copySupportAddress");
    ASSERT_TRUE(copy->isVisible());
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("hello@velmarin.app"));
}

TEST_F(SettingsPage, TheFooterWritesToUsAndOffersUpdatesOnlyWithAnUpdater) {
    show();
    EXPECT_FALSE(panel->findChild<QPushButton*>(QStringLiteral("checkForUpdates")));
    QTest::mouseClick(child<QPushButton>("writeToUs"), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().scheme(), QStringLiteral("mailto"));
    EXPECT_FALSE(opened.first().hasQuery());

    int checks = 0;
    SettingsServices services;
    services.checkForUpdates = [&] { ++checks; };
    show(services);
    QTest::mouseClick(child<QPushButton>("checkForUpdates"), Qt::LeftButton);
    EXPECT_EQ(checks, 1);
    bool versionShown = false;
    for (QLabel* label : panel->findChildren<QLabel*>())
        versionShown |= label->text() == QStringLiteral("Velmarin 1.2.3");
    EXPECT_TRUE(versionShown);
}

} // namespace
} // namespace vm
