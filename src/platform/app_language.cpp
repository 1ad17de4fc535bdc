/*
 * Maps the language choice to and from its short code, keeps it in the settings as a JSON list,
 * and derives the launch locale and the running language from it. Reading goes from stored()
 * through current() to launchLocale(). running() looks at the default locale and the built-in
 * catalogues instead of the settings.
 */
#include "platform/app_language.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>

namespace vm {

QList<AppLanguage> AppLanguages::all() {
    return {AppLanguage::system, AppLanguage::en, AppLanguage::fr, AppLanguage::de};
}

QString AppLanguages::rawValue(AppLanguage language) {
    switch (language) {
    case AppLanguage::system: return QStringLiteral("system");
    case AppLanguage::en: return QStringLiteral("en");
    case AppLanguage::fr: return QStringLiteral("fr");
    case AppLanguage::de: return QStringLiteral("de");
    }
    return {};
}

// Searches through rawValue(), so the codes are spelled in one place and both directions agree.
std::optional<AppLanguage> AppLanguages::fromRaw(const QString& raw) {
    for (AppLanguage language : all())
        if (rawValue(language) == raw)
            return language;
    return std::nullopt;
}

QStringList AppLanguages::stored(const Settings& settings) {
    const std::optional<QByteArray> data = settings.data(QString::fromLatin1(key));
    if (!data)
        return {};
    const QJsonDocument json = QJsonDocument::fromJson(*data);
    if (!json.isArray())
        return {};
    QStringList codes;
    for (const QJsonValue& value : json.array()) {
        if (!value.isString())
            return {}; // not a list of strings: unreadable as a whole
        codes << value.toString();
    }
    return codes;
}

AppLanguage AppLanguages::current(const Settings& settings) {
    const QStringList codes = stored(settings);
    if (codes.isEmpty())
        return AppLanguage::system;
    // "system" is no stored code: only the three languages count.
    const std::optional<AppLanguage> language = fromRaw(codes.first());
    // Only the first code counts: ["it","fr"] gives system, although "fr" is a choice.
    return language && *language != AppLanguage::system ? *language : AppLanguage::system;
}

bool AppLanguages::store(const Settings& settings, AppLanguage language) {
    if (language == AppLanguage::system)
        return settings.remove(QString::fromLatin1(key));
    // French is stored as ["fr"], the list form that stored() expects back.
    const QJsonArray list{rawValue(language)};
    return settings.setData(QString::fromLatin1(key), QJsonDocument(list).toJson(QJsonDocument::Compact));
}

QLocale AppLanguages::launchLocale(const Settings& settings, const QLocale& system) {
    const AppLanguage language = current(settings);
    return language == AppLanguage::system ? system : QLocale(rawValue(language));
}

QString AppLanguages::running() {
    // "fr_CA" becomes "fr" here, so a regional system locale still finds its language.
    const QString language = QLocale().name().section(u'_', 0, 0);
    // For "fr" the pattern is "*_fr*.qm"; one matching file is enough.
    QDirIterator it(QStringLiteral(":/i18n"), {QStringLiteral("*_") + language + QStringLiteral("*.qm")},
                    QDir::Files);
    const std::optional<AppLanguage> known = fromRaw(language);
    const bool usable = known && *known != AppLanguage::system && it.hasNext();
    return usable ? language : QStringLiteral("en");
}

} // namespace vm
