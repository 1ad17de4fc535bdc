// The painted buttons of a widget, as assistive technology reads and presses them: one push
// button per painted option, named, checked while chosen, pressed like a click.

#include "kit/small_segmented.h"

#include "kit/support/colors.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>

namespace vm {
namespace {

TEST(PaintedButtons, ASegmentedControlsOptionsAreCheckableButtonsAPressSelects) {
    SmallSegmented control({{QStringLiteral("Notch"), {}}, {QStringLiteral("Full Screen"), {}}}, test::testColors());
    control.setSelection(0);
    control.resize(control.sizeHint());
    control.show();
    QSignalSpy selected(&control, &SmallSegmented::selected);

    QAccessibleInterface* self = QAccessible::queryAccessibleInterface(&control);
    ASSERT_TRUE(self);
    ASSERT_EQ(self->childCount(), 2);
    QAccessibleInterface* notch = self->child(0);
    QAccessibleInterface* full = self->child(1);
    EXPECT_EQ(notch->role(), QAccessible::Button);
    EXPECT_EQ(notch->text(QAccessible::Name), "Notch");
    EXPECT_EQ(full->text(QAccessible::Name), "Full Screen");
    EXPECT_EQ(self->indexOfChild(full), 1);
    EXPECT_EQ(full->parent(), self);
    EXPECT_TRUE(notch->state().checked);
    EXPECT_FALSE(full->state().checked);
    // Where the option is drawn, on screen.
    EXPECT_EQ(full->rect(), QRect(control.mapToGlobal(control.optionRect(1).toAlignedRect().topLeft()),
                                  control.optionRect(1).toAlignedRect().size()));
    EXPECT_EQ(self->childAt(full->rect().center().x(), full->rect().center().y()), full);

    full->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), 1);
    EXPECT_FALSE(notch->state().checked);
    EXPECT_TRUE(full->state().checked);

    // What can't be seen can't be pressed.
    control.hide();
    EXPECT_TRUE(full->state().invisible);
    notch->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(selected.count(), 1);
}

} // namespace
} // namespace vm
