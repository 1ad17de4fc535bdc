#pragma once

#include "platform/settings.h"

#include <QLocale>

namespace vm {

// Loads every message catalogue compiled into the program (each library keeps its own under
// :/i18n) for `locale`, falling back to the English catalogues, which carry the plural forms:
// tr("%n day(s)", nullptr, n) reads "1 day" only through a loaded catalogue. Installs them on
// the application once; a later call replaces them. Qt's own catalogue for the language is
// loaded beside them from Qt's translations folder when the system has it. Returns how many of
// the program's catalogues were loaded.
int installTranslations(const QLocale& locale = QLocale());

// The launch's language: the choice stored in `settings` (AppLanguages), or `system` (the
// session's locale) for "System", becomes the default locale (dates, times and numbers) and its
// catalogues are installed. Called once the application object exists and before any window.
QLocale applyLaunchLanguage(const Settings& settings, const QLocale& system = QLocale::system());

} // namespace vm
