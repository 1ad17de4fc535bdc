/*
 * Turns a notch page into its title and symbol name, and holds the list of pages to show. Neither
 * switch has a default, so a compiler that checks enum switches can point out a page that has no
 * case.
 */
#include "model/notch_tab.h"

#include "model/text.h"

namespace vm {

QString title(NotchTab tab) {
    switch (tab) {
    case NotchTab::home: return Texts::tr("Home");
    case NotchTab::stats: return Texts::tr("Together");
    case NotchTab::note: return Texts::tr("Whispers");
    case NotchTab::emoji: return Texts::tr("Emoji");
    case NotchTab::mood: return Texts::tr("Mood");
    case NotchTab::photo: return Texts::tr("Photo");
    case NotchTab::pet: return Texts::tr("Pet");
    }
    // Reached only by a value outside the enumerators; the caller then gets a null string.
    return {};
}

QString symbol(NotchTab tab) {
    switch (tab) {
    case NotchTab::home: return QStringLiteral("house");
    case NotchTab::stats: return QStringLiteral("infinity.circle");
    case NotchTab::note: return QStringLiteral("bubble.left");
    case NotchTab::emoji: return QStringLiteral("face.smiling");
    case NotchTab::mood: return QStringLiteral("cloud.sun");
    case NotchTab::photo: return QStringLiteral("photo");
    case NotchTab::pet: return QStringLiteral("pawprint");
    }
    return {};
}

// The list is built once, on the first call, so the returned reference stays valid between calls.
const QList<NotchTab>& barTabs() {
    // The pet has a tab of its own, after the photo.
    static const QList<NotchTab> tabs = [] {
        QList<NotchTab> list;
        for (const NotchTab tab : allCases<NotchTab>())
            list.append(tab);
        return list;
    }();
    return tabs;
}

} // namespace vm
