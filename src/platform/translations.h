#pragma once

#include <QLocale>

namespace vm {

// Loads every message catalogue compiled into the program (each library keeps its own under
// :/i18n) for `locale`, falling back to the English catalogues, which carry the plural forms:
// tr("%n day(s)", nullptr, n) reads "1 day" only through a loaded catalogue. Installs them on
// the application once; a later call replaces them. Returns how many catalogues were loaded.
int installTranslations(const QLocale& locale = QLocale());

} // namespace vm
