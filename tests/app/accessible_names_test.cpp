// Every button and field on every page of the open notch can be reached by a screen reader by its
// name: walks the accessibility tree of each page as built for the app, the pet in dress-up
// included.

#include "pages/page_factory.h"
#include "pet/pet_home.h"
#include "pet/pet_page_factory.h"
#include "pet/pet_tab.h"
#include "state/photo_send.h"
#include "testing/state/couple.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>

namespace vm::test {
namespace {

// The buttons under `node` that are on screen and have no name, as "role at x,y"; counts those
// it saw.
void unnamed(QAccessibleInterface* node, QStringList& found, int& seen) {
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child || child->state().invisible)
            continue;
        const QAccessible::Role role = child->role();
        const bool button = role == QAccessible::Button || role == QAccessible::CheckBox ||
                            role == QAccessible::RadioButton || role == QAccessible::ButtonMenu ||
                            role == QAccessible::PageTab || role == QAccessible::EditableText;
        seen += button ? 1 : 0;
        if (button && child->text(QAccessible::Name).trimmed().isEmpty())
            found << QStringLiteral("%1 (%2) at %3,%4")
                         .arg(int(role))
                         .arg(child->object() ? child->object()->metaObject()->className() : "painted")
                         .arg(child->rect().x())
                         .arg(child->rect().y());
        unnamed(child, found, seen);
    }
}

TEST(AccessibleNames, EveryButtonOnEveryPageHasAName) {
    Couple couple;
    AppState& state = *couple.stateA;
    state.adoptPet(PetKind::cat, QString());
    PhotoSend send(state);
    PageContext context;
    context.state = &state;
    context.clock = &couple.clock;
    context.go = [](NotchTab) {};
    context.editing = {[] { return false; }, [](bool) {}};
    context.photoSend = &send;
    int seen = 0;
    for (NotchTab tab : barTabs()) {
        SCOPED_TRACE(caseName(tab).toStdString());
        std::unique_ptr<NotchPage> page(tab == NotchTab::pet ? makePetPage(context, nullptr)
                                                             : makePage(tab, context, nullptr));
        ASSERT_TRUE(page);
        page->show();
        QApplication::processEvents();
        QStringList found;
        unnamed(QAccessible::queryAccessibleInterface(page.get()), found, seen);
        if (auto* pet = qobject_cast<PetTab*>(page.get())) {
            ASSERT_TRUE(pet->home());
            pet->home()->setCustomizing(true);
            unnamed(QAccessible::queryAccessibleInterface(page.get()), found, seen);
        }
        EXPECT_TRUE(found.isEmpty()) << found.join(QStringLiteral("; ")).toStdString();
    }
    // The walk reaches the buttons: the 21 mood cells, the 4 care buttons, the 4 coats and 5
    // chips, the whisper and emoji buttons, the previews...
    EXPECT_GT(seen, 60);
}

} // namespace
} // namespace vm::test
