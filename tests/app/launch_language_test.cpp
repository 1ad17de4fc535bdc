// The launch applies the stored language before any window: the default locale (dates, times,
// numbers) and the catalogues follow the choice, and "System" follows the session's locale.
#include "platform/app_language.h"
#include "platform/settings.h"
#include "platform/translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QLocale>

namespace vm {
namespace {

TEST(LaunchLanguage, TheStoredChoiceOrTheSessionsLocaleBecomesTheDefault) {
    const QLocale saved;
    const QLocale session(QLocale::Japanese, QLocale::Japan);
    struct Case {
        std::optional<AppLanguage> stored; // none: nothing stored
        QLocale::Language language;
        const char* date; // 1 March 2026, long format
        const char* days; // a plural text for 1, from the chosen catalogues (Japanese has none)
    };
    const Case cases[] = {
        {std::nullopt, QLocale::Japanese, "2026年3月1日日曜日", "That's 1 day ♡"},
        {AppLanguage::fr, QLocale::French, "dimanche 1 mars 2026", "Ça fait 1 jour ♡"},
        {AppLanguage::de, QLocale::German, "Sonntag, 1. März 2026", "Das ist 1 Tag ♡"},
        {AppLanguage::en, QLocale::English, "Sunday, March 1, 2026", "That's 1 day ♡"},
        {AppLanguage::system, QLocale::Japanese, "2026年3月1日日曜日", "That's 1 day ♡"},
    };
    for (const Case& c : cases) {
        const Settings settings = Settings::inMemory();
        if (c.stored)
            AppLanguages::store(settings, *c.stored);
        const QLocale applied = applyLaunchLanguage(settings, session);
        EXPECT_EQ(applied.language(), c.language);
        EXPECT_EQ(QLocale().language(), c.language);
        EXPECT_EQ(QLocale().toString(QDate(2026, 3, 1), QLocale::LongFormat), QString::fromUtf8(c.date));
        // The catalogues are in place; a language without its own falls back to English.
        EXPECT_EQ(QCoreApplication::translate("vm::OnboardingView", "That's %Ln day(s) ♡", nullptr, 1),
                  QString::fromUtf8(c.days));
    }
    QLocale::setDefault(saved);
    installTranslations(saved);
}

} // namespace
} // namespace vm
