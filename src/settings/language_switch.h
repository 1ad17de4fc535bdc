#pragma once

#include "platform/app_language.h"
#include "platform/settings.h"

#include <QString>

#include <functional>

namespace vm {

// Choosing the app's language: the choice is stored and the app starts again in it. The running
// instance quits only once the new one has started (the app's own relaunch: once it runs); when it
// could not be started it stays, says so in the log, and the language applies at the next launch.
struct Relaunch {
    // Starts this executable again as a new instance with the same environment; false when it
    // did not start. None: QProcess::startDetached of the app's own executable.
    std::function<bool()> startNewInstance;
    // Ends this instance (from the event loop). None: QCoreApplication::quit, queued.
    std::function<void()> quit;
    // Where the outcome is written. None: nothing.
    std::function<void(const QString& line)> log;

    static bool startSelf();
};

// What choosing `language` did.
enum class LanguageChange { none, cleared, relaunched, stayed };

// Applies a choice of the language control. The current choice again does nothing, except that
// System removes a stored code the control cannot show (nothing to restart for: the app already
// runs in the system's language then).
LanguageChange applyLanguage(AppLanguage language, const Settings& settings, const Relaunch& relaunch);

} // namespace vm
