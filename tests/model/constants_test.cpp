/*
 * Pins the shared tables, colours and service addresses to literal values, so an accidental edit
 * of one shows up as a failure. The address tests cover a chain of precedence: an environment
 * variable wins over the stored address, which wins over the build setting. Environment variables
 * belong to the whole process, so the tests that touch them save the old values first and restore
 * them at the end. An assertion that returns early between those two steps would skip the
 * restoring.
 */
#include "model/constants.h"
#include "model/notch_tab.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>

using namespace vm;

TEST(Moods, TableAndWords) {
    // Fatal on a mismatch, because first() and last() below need a list that is not empty.
    ASSERT_EQ(moods().size(), 21);
    EXPECT_EQ(moods().first().emoji, QString::fromUtf8("\U0001F970"));
    EXPECT_EQ(moods().first().word, QStringLiteral("In love"));
    EXPECT_EQ(moods().last().emoji, QString::fromUtf8("\U0001F621"));
    EXPECT_EQ(moods().last().word, QStringLiteral("Angry"));
    // A repeated emoji would shrink the set below 21, even though the list still has 21 entries.
    QSet<QString> distinct;
    for (const Mood& m : moods())
        distinct.insert(m.emoji);
    EXPECT_EQ(distinct.size(), 21);

    // Lookup needs the whole text to match. The cup is in the table with its variation selector
    // U+FE0F, so the bare U+2615 finds nothing, and neither does a known emoji typed twice.
    const struct {
        const char* emoji;
        std::optional<QString> word;
    } cases[] = {
        {"\u2615\uFE0F", QStringLiteral("On a break")},
        {"\u2615", std::nullopt}, // without the variation selector
        {"", std::nullopt},
        {"\U0001F3C3", QStringLiteral("Out")},
        {"\U0001F60A", QStringLiteral("Happy")},
        {"\U0001F60A\U0001F60A", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(moodWord(QString::fromUtf8(c.emoji)), c.word) << c.emoji;
}

TEST(SharedConstants, PetNamesSpringsAndPalette) {
    EXPECT_EQ(defaultPetNames().at(PetKind::cat), QStringLiteral("Mochi"));
    EXPECT_EQ(defaultPetNames().at(PetKind::dog), QStringLiteral("Biscuit"));
    EXPECT_EQ(label(PetKind::cat), QStringLiteral("Cat"));
    EXPECT_EQ(label(PetKind::dog), QStringLiteral("Dog"));

    EXPECT_EQ(openSpring.response, 0.45);
    EXPECT_EQ(openSpring.dampingFraction, 0.7);
    EXPECT_EQ(closeSpring.response, 0.35);
    EXPECT_EQ(closeSpring.dampingFraction, 1.0);
    // A damping fraction of 1 is critical damping: damping^2 == 4 * stiffness.
    EXPECT_NEAR(closeSpring.damping() * closeSpring.damping(), 4 * closeSpring.stiffness(), 1e-9);
    // The stiffness follows from the response alone as (2π / response)², about 194.96 for 0.45.
    // The damping fraction does not enter into it.
    EXPECT_NEAR(openSpring.stiffness(), std::pow(2 * M_PI / 0.45, 2), 1e-9);

    EXPECT_EQ(Palette::pink(), QColor(255, 55, 95));
    EXPECT_EQ(Palette::deepPink(), QColor(217, 45, 80));
    EXPECT_EQ(Palette::blush(), QColor(255, 179, 194));
    EXPECT_EQ(Palette::card(), QColor(28, 28, 30));
    EXPECT_EQ(Palette::cardRaised(), QColor(44, 44, 46));
    EXPECT_EQ(Palette::control(), QColor(58, 58, 60));
    // rgb() reports the colour as opaque, so it can be compared with qRgb; the alpha is checked on
    // its own.
    EXPECT_EQ(Palette::hairline().rgb(), qRgb(255, 255, 255));
    // The tolerance is tighter than one 8-bit alpha step: 0.08 rounded to 20/255 is 0.0784, which
    // is off by 0.0016 and would fail.
    EXPECT_NEAR(Palette::hairline().alphaF(), 0.08, 1e-3);
    EXPECT_EQ(Palette::secondaryText().rgb(), qRgb(235, 235, 245));
    EXPECT_NEAR(Palette::secondaryText().alphaF(), 0.6, 1e-3);
    EXPECT_NEAR(Palette::tertiaryText().alphaF(), 0.3, 1e-3);
}

TEST(SharedConstants, ServiceAddressesFollowTheEnvironment) {
    // A variable that is not set comes back as a null array, one set to nothing as an empty array
    // that is not null. The restoring step relies on this difference.
    const QByteArray saved = qgetenv("VELMARIN_INVITE_URL");
    const QByteArray savedLive = qgetenv("VELMARIN_LIVE_URL");

    qputenv("VELMARIN_INVITE_URL", "http://127.0.0.1:45678");
    // The variable holds only the base, and the path is added to it. The live address below is
    // used just as it is given.
    EXPECT_EQ(inviteServiceURL(), QUrl("http://127.0.0.1:45678/v1/invite"));
    qputenv("VELMARIN_LIVE_URL", "ws://127.0.0.1:45678");
    EXPECT_EQ(liveRoomURL(), QUrl("ws://127.0.0.1:45678"));
    // Not an absolute address: the build setting stands.
    qputenv("VELMARIN_LIVE_URL", "just words");
    // The build setting is not spelled out here; it only has to be absolute and differ from the
    // rejected text.
    EXPECT_FALSE(liveRoomURL().isRelative());
    EXPECT_NE(liveRoomURL(), QUrl("just words"));
    qunsetenv("VELMARIN_INVITE_URL");
    EXPECT_EQ(inviteServiceURL().path(), QStringLiteral("/v1/invite"));
    EXPECT_TRUE(inviteServiceURL().isValid());

    saved.isNull() ? qunsetenv("VELMARIN_INVITE_URL") : qputenv("VELMARIN_INVITE_URL", saved);
    savedLive.isNull() ? qunsetenv("VELMARIN_LIVE_URL") : qputenv("VELMARIN_LIVE_URL", savedLive);
}

// The address typed on the cloud step: only a base the app can use is taken.
TEST(SharedConstants, ATypedServiceAddressIsTakenOnlyAsAnHttpBase) {
    // Accepted text is normalised: outer blanks and a closing slash go, and scheme and host become
    // lowercase. The scheme must be http or https and must be written out, since "localhost:8787"
    // would otherwise read as a scheme named localhost. The port may be absent, but 0, 99999 and
    // "80a" are refused. A user name, path, query or fragment also rules the text out.
    const std::pair<const char*, const char*> cases[] = {
        {"http://192.168.1.20:8787", "http://192.168.1.20:8787"},
        {"  HTTPS://Cloud.Example.org:9443/ \n", "https://cloud.example.org:9443"},
        {"https://cloud.example.org", "https://cloud.example.org"},
        {"http://[::1]:8787", "http://[::1]:8787"},
        {"192.168.1.20:8787", nullptr},
        {"localhost:8787", nullptr},
        {"ftp://host:21", nullptr},
        {"ws://host:8787", nullptr},
        {"http://:8787", nullptr},
        {"http://host:99999", nullptr},
        {"http://host:0", nullptr},
        {"http://127.0.0.1:0/", nullptr},
        {"http://host:80a", nullptr},
        {"http://user@host:8787", nullptr},
        {"http://host:8787/v1", nullptr},
        {"http://host:8787?x=1", nullptr},
        {"http://host:8787#top", nullptr},
        {"http://ho st:8787", nullptr},
        {"", nullptr},
    };
    for (const auto& [typed, base] : cases) {
        const std::optional<QUrl> url = ServiceAddress::parse(QString::fromUtf8(typed));
        // A null base marks text that must be refused. For the others value_or turns a wrong
        // refusal into a failed comparison, instead of reading an empty optional.
        if (base)
            EXPECT_EQ(url.value_or(QUrl()).toString(), QString::fromLatin1(base)) << typed;
        else
            EXPECT_FALSE(url) << typed << " -> " << url->toString().toStdString();
    }
}

// One stored base gives all three addresses; the environment still wins for tests.
TEST(SharedConstants, TheStoredAddressFeedsEveryServiceAddressUnderTheEnvironment) {
    const char* variables[] = {"VELMARIN_CLOUD_URL", "VELMARIN_LIVE_URL", "VELMARIN_INVITE_URL"};
    QList<QByteArray> saved;
    // All three are cleared first, because a variable left over from the developer's shell would
    // hide the stored address.
    for (const char* v : variables) {
        saved << qgetenv(v);
        qunsetenv(v);
    }
    const Settings settings = Settings::inMemory();
    EXPECT_EQ(cloudURL(settings), cloudURL()); // nothing stored: the build settings
    EXPECT_EQ(liveRoomURL(settings), liveRoomURL());

    // The scheme carries over to the live address: https gives wss, and http gives ws further
    // down.
    ASSERT_TRUE(ServiceAddress::store(settings, *ServiceAddress::parse(QStringLiteral("https://10.0.0.7:9443"))));
    EXPECT_EQ(cloudURL(settings), QUrl("https://10.0.0.7:9443"));
    EXPECT_EQ(liveRoomURL(settings), QUrl("wss://10.0.0.7:9443"));
    EXPECT_EQ(inviteServiceURL(settings), QUrl("https://10.0.0.7:9443/v1/invite"));
    // Written straight under the key, without store(). The next lookup already sees the new text,
    // so the address is read from the settings on each call.
    settings.setString(QString::fromLatin1(ServiceAddress::key), QStringLiteral("http://10.0.0.8:8787"));
    EXPECT_EQ(liveRoomURL(settings), QUrl("ws://10.0.0.8:8787"));
    // A stored text that is no address counts as none.
    settings.setString(QString::fromLatin1(ServiceAddress::key), QStringLiteral("nonsense"));
    EXPECT_EQ(cloudURL(settings), cloudURL());

    // Puts a usable address back in place of the nonsense, so that the variable set next has
    // something to override.
    ServiceAddress::store(settings, QUrl("http://10.0.0.7:8787"));
    qputenv("VELMARIN_CLOUD_URL", "http://127.0.0.1:45678");
    EXPECT_EQ(cloudURL(settings), QUrl("http://127.0.0.1:45678"));
    EXPECT_EQ(liveRoomURL(settings), QUrl("ws://10.0.0.7:8787")); // each variable overrides its own

    // The saved values were appended in the order of the variable names, so one index serves both
    // lists.
    for (int i = 0; i < 3; ++i)
        saved[i].isNull() ? qunsetenv(variables[i]) : qputenv(variables[i], saved[i]);
}

TEST(NotchTabs, OrderTitlesSymbols) {
    const struct {
        NotchTab tab;
        const char* name;
        const char* title;
        const char* symbol;
    } cases[] = {
        {NotchTab::home, "home", "Home", "house"},
        {NotchTab::stats, "stats", "Together", "infinity.circle"},
        {NotchTab::note, "note", "Whispers", "bubble.left"},
        {NotchTab::emoji, "emoji", "Emoji", "face.smiling"},
        {NotchTab::mood, "mood", "Mood", "cloud.sun"},
        {NotchTab::photo, "photo", "Photo", "photo"},
        {NotchTab::pet, "pet", "Pet", "pawprint"},
    };
    const auto all = allCases<NotchTab>();
    // Fatal on a mismatch, because the loop below uses one index for both lists. The rows must
    // stay in the order of the enum.
    ASSERT_EQ(all.size(), std::size(cases));
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i], cases[i].tab);
        EXPECT_EQ(caseName(all[i]), QLatin1String(cases[i].name));
        EXPECT_EQ(title(all[i]), QLatin1String(cases[i].title));
        EXPECT_EQ(symbol(all[i]), QLatin1String(cases[i].symbol));
    }
    // The bar order is written out separately from the enum order, so a change to either is
    // noticed.
    EXPECT_EQ(barTabs(), (QList<NotchTab>{NotchTab::home, NotchTab::stats, NotchTab::note, NotchTab::emoji,
                                          NotchTab::mood, NotchTab::photo, NotchTab::pet}));
}
