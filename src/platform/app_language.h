#pragma once

// The language the user chose for the app, kept in the app's own settings under
// "AppleLanguages": absent for the system's language, otherwise a list holding one code. The
// settings page and the app's launch read it through the same mapping, so what the control shows
// is what the app runs in: a stored code that is not one of the choices (such as "fr-CA") counts
// as the system's language in both places.

#include "platform/settings.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace vm {

enum class AppLanguage { system, en, fr, de };

struct AppLanguages {
    static constexpr const char* key = "AppleLanguages";

    static QList<AppLanguage> all(); // in display order
    static QString rawValue(AppLanguage language);
    static std::optional<AppLanguage> fromRaw(const QString& raw); // exact match only

    // The choice stored in `settings`: the first stored code when it is one of the choices,
    // system otherwise (absent, unreadable, empty list, unknown code).
    static AppLanguage current(const Settings& settings);
    // The codes stored under the key, as stored (empty when absent or unreadable).
    static QStringList stored(const Settings& settings);
    // Stores the choice: system removes the key (whatever it held), any other a one-code list.
    static bool store(const Settings& settings, AppLanguage language);

    // The locale the app runs in at launch: the chosen language, or the system's.
    static QLocale launchLocale(const Settings& settings, const QLocale& system = QLocale::system());
    // The language the app runs in now, as a short code: the default locale's language when a
    // message catalogue of it is built in, "en" otherwise.
    static QString running();
};

} // namespace vm
