#include "model/notch_tab.h"

#include "model/text.h"

namespace vm {

QString title(NotchTab tab) {
    switch (tab) {
    case NotchTab::home: return localized("Home");
    case NotchTab::stats: return localized("Together");
    case NotchTab::note: return localized("Whispers");
    case NotchTab::emoji: return localized("Emoji");
    case NotchTab::mood: return localized("Mood");
    case NotchTab::photo: return localized("Photo");
    case NotchTab::pet: return localized("Pet");
    }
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
