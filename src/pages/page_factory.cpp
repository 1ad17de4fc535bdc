#include "pages/page_factory.h"

namespace vm {

NotchPage* makePage(NotchTab tab, const PageContext& context, QWidget* parent) {
    switch (tab) {
    case NotchTab::home:
    case NotchTab::stats:
    case NotchTab::note:
    case NotchTab::emoji:
    case NotchTab::mood:
    case NotchTab::photo:
    case NotchTab::pet:
        break;
    }
    (void)context;
    (void)parent;
    return nullptr;
}

} // namespace vm
