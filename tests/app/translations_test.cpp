// The catalogues as the app loads them from its resources: every library answers in each
// language, and each language's plural rule picks the form (French says "0 mot", German
// "0 Wörter").
#include "platform/translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>

namespace vm {
namespace {

class Translations : public ::testing::Test {
protected:
    // The rest of the binary reads US English.
    void TearDown() override { installTranslations(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

TEST_F(Translations, EveryLanguageLoadsEveryLibrary) {
    const int english = installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_GE(english, 9);
    EXPECT_EQ(installTranslations(QLocale(QLocale::French, QLocale::France)), english);
    EXPECT_EQ(QCoreApplication::translate("Velmarin", "Whispers"), QStringLiteral("Murmures"));
    EXPECT_EQ(installTranslations(QLocale(QLocale::German, QLocale::Switzerland)), english);
    EXPECT_EQ(QCoreApplication::translate("Velmarin", "Whispers"), QStringLiteral("Geflüster"));
}

TEST_F(Translations, PluralFormsFollowEachLanguage) {
    const struct {
        QLocale::Language language;
        int n;
        const char* expected;
    } cases[] = {
        {QLocale::English, 0, "Up to 0 words"},  {QLocale::English, 1, "Up to 1 word"},
        {QLocale::English, 2, "Up to 2 words"},  {QLocale::French, 0, "Jusqu’à 0 mot"},
        {QLocale::French, 1, "Jusqu’à 1 mot"},   {QLocale::French, 2, "Jusqu’à 2 mots"},
        {QLocale::German, 0, "Bis zu 0 Wörter"}, {QLocale::German, 1, "Bis zu 1 Wort"},
        {QLocale::German, 2, "Bis zu 2 Wörter"},
    };
    for (const auto& c : cases) {
        installTranslations(QLocale(c.language));
        EXPECT_EQ(QCoreApplication::translate("vm::WhispersPage", "Up to %n word(s)", nullptr, c.n),
                  QString::fromUtf8(c.expected))
            << QLocale::languageToString(c.language).toStdString() << " " << c.n;
    }
}

} // namespace
} // namespace vm
