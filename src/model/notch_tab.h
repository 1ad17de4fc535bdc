#pragma once

#include "model/json.h"

#include <QList>
#include <QString>

namespace vm {

// The pages of the open notch, in their fixed order.
enum class NotchTab { home, stats, note, emoji, mood, photo, pet };

template <>
struct EnumNames<NotchTab> {
    static constexpr std::array<std::pair<NotchTab, const char*>, 7> table{{
        {NotchTab::home, "home"},
        {NotchTab::stats, "stats"},
        {NotchTab::note, "note"},
        {NotchTab::emoji, "emoji"},
        {NotchTab::mood, "mood"},
        {NotchTab::photo, "photo"},
        {NotchTab::pet, "pet"},
    }};
};

// "Home", "Together", "Whispers", "Emoji", "Mood", "Photo", "Pet", localized.
QString title(NotchTab tab);
// The symbol's name ("house", "infinity.circle", ...); the selected form adds ".fill".
QString symbol(NotchTab tab);
// The pages that the tab bar and the page area list: all seven, the pet's last.
const QList<NotchTab>& barTabs();

} // namespace vm
