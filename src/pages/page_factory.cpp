/*
 * Turns a notch tab into a newly allocated page widget, giving every page the same context and
 * parent.
 */
#include "pages/page_factory.h"

#include "pages/emoji/emoji_page.h"
#include "pages/home/home_page.h"
#include "pages/mood/mood_page.h"
#include "pages/photo/photo_page.h"
#include "pages/together/together_page.h"
#include "pages/whispers/whispers_page.h"

namespace vm {

NotchPage* makePage(NotchTab tab, const PageContext& context, QWidget* parent) {
    switch (tab) {
    case NotchTab::home:
        return new HomePage(context, parent);
    case NotchTab::stats:
        return new TogetherPage(context, parent);
    case NotchTab::mood:
        return new MoodPage(context, parent);
    case NotchTab::note:
        return new WhispersPage(context, parent);
    case NotchTab::emoji:
        return new EmojiPage(context, parent);
    case NotchTab::photo:
        return new PhotoPage(context, parent);
    // This tab leaves the switch and reaches the null return, so a caller must check the result
    // before using it.
    case NotchTab::pet:
        break;
    }
    return nullptr;
}

} // namespace vm
