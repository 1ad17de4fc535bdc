/*
 * Stores a language choice and tries to replace the running process with a new one that uses it.
 * The choice is stored before the start, so it survives a failed restart, and this instance is
 * asked to quit only after the start succeeded. The hooks in Relaunch take the place of the real
 * start, quit and log.
 */
#include "settings/language_switch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>

namespace vm {

bool Relaunch::startSelf() {
    // startDetached returns once the new process runs (or failed to); the environment is ours.
    qint64 pid = 0;
    return QProcess::startDetached(QCoreApplication::applicationFilePath(), {}, QString(), &pid) && pid > 0;
}

LanguageChange applyLanguage(AppLanguage language, const Settings& settings, const Relaunch& relaunch) {
    const auto log = [&](const QString& line) {
        if (relaunch.log)
            relaunch.log(line);
    };
    // With System current, a non-empty stored value is one that maps to no listed language; it is
    // removed without a restart.
    if (language == AppLanguages::current(settings)) {
        if (language != AppLanguage::system || AppLanguages::stored(settings).isEmpty())
            return LanguageChange::none;
        AppLanguages::store(settings, AppLanguage::system);
        log(QStringLiteral("settings: language system, unknown stored language removed"));
        return LanguageChange::cleared;
    }
    AppLanguages::store(settings, language);
    const QString raw = AppLanguages::rawValue(language);
    const bool started = relaunch.startNewInstance ? relaunch.startNewInstance() : Relaunch::startSelf();
    if (!started) {
        log(QStringLiteral("settings: language %1, restart FAILED; it applies at the next launch").arg(raw));
        return LanguageChange::stayed;
    }
    log(QStringLiteral("settings: language %1, restarting").arg(raw));
    // The queued call lets this function return first; the event loop then quits.
    if (relaunch.quit)
        relaunch.quit();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    return LanguageChange::relaunched;
}

} // namespace vm
