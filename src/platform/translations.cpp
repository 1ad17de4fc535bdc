/*
 * Keeps the application's set of message catalogues in step with one locale. Applying the launch
 * language settles the locale, makes it the default and passes it on to the installer, which drops
 * the previous set, adds Qt's own catalogue and then one catalogue per library found in the
 * resources. The installed translators live in a function-local static list, so a later call can
 * find and replace them.
 */
#include "platform/translations.h"

#include "platform/app_language.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTranslator>

#include <memory>
#include <vector>

namespace vm {

int installTranslations(const QLocale& locale) {
    // Owns the translators, since installing one on the application does not transfer ownership;
    // each must outlive its use there.
    static std::vector<std::unique_ptr<QTranslator>> installed;
    for (auto& t : installed)
        QCoreApplication::removeTranslator(t.get());
    installed.clear();

    // Qt's own texts (a text field's menu, the file dialog) come from the system's Qt
    // catalogue. Installed first, so the app's catalogues are searched before it.
    auto qt = std::make_unique<QTranslator>();
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt.get());
        installed.push_back(std::move(qt));
    }
    // Either 0 or 1, subtracted at the end: with Qt's catalogue and three libraries loaded, 4 - 1
    // returns 3.
    const auto qtCatalogues = static_cast<int>(installed.size());

    // Catalogues are named <library>_<language>.qm; collect the library names first.
    QStringList bases;
    QDirIterator it(QStringLiteral(":/i18n"), {QStringLiteral("*.qm")}, QDir::Files);
    while (it.hasNext()) {
        // Strips only a trailing language: "app_core_pt_BR" and "app_core_de" both become
        // "app_core", which the duplicate check below then keeps once.
        static const QRegularExpression language(QStringLiteral("_[a-z]{2,3}(_[A-Z]{2})?$"));
        QString base = QFileInfo(it.next()).completeBaseName();
        base.remove(language);
        if (!bases.contains(base))
            bases << base;
    }
    for (const QString& base : bases) {
        auto t = std::make_unique<QTranslator>();
        // The first load that succeeds wins, so a library gets at most one catalogue; if none
        // does, its translator is freed and not counted.
        if (t->load(locale, base, QStringLiteral("_"), QStringLiteral(":/i18n")) ||
            t->load(base + QStringLiteral("_en_US"), QStringLiteral(":/i18n")) ||
            t->load(base + QStringLiteral("_en"), QStringLiteral(":/i18n"))) {
            QCoreApplication::installTranslator(t.get());
            installed.push_back(std::move(t));
        }
    }
    return static_cast<int>(installed.size()) - qtCatalogues;
}

QLocale applyLaunchLanguage(const Settings& settings, const QLocale& system) {
    const QLocale locale = AppLanguages::launchLocale(settings, system);
    QLocale::setDefault(locale);
    installTranslations(locale);
    return locale;
}

} // namespace vm
