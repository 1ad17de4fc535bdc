// What assistive technology finds on the tab bar and the header: each page button one element,
// named by its page, valued "new" while badged, pressed like a click; the gear while open.

#include "notch/notch_header.h"
#include "notch/open_notch_view.h"
#include "notch/support/notch_fixture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>

namespace vm::test {
namespace {

void press(QAccessibleInterface* button) {
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

TEST(Accessibility, TabButtonsAreNamedByTheirPageValuedNewWhileBadgedAndPressable) {
    FrameTicker ticker(Clock::system(), [] { return std::unique_ptr<FrameClock>(); });
    NotchTabBar bar(NotchTab::home, false, {NotchTab::note}, ticker);
    bar.show();
    QSignalSpy clicked(&bar, &NotchTabBar::tabClicked);
    QAccessibleInterface* self = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_EQ(self->childCount(), 7);
    const QStringList titles{"Home", "Together", "Whispers", "Emoji", "Mood", "Photo", "Pet"};
    for (int i = 0; i < 7; ++i) {
        QAccessibleInterface* button = self->child(i);
        EXPECT_EQ(button->role(), QAccessible::Button);
        EXPECT_EQ(button->text(QAccessible::Name), titles[i]);
        EXPECT_EQ(button->childCount(), 0); // one element: symbol, title and dot are not parts
        // "new" only on the badged page (whether or not its dot shows).
        EXPECT_EQ(button->text(QAccessible::Description), i == 2 ? "new" : "") << i;
        EXPECT_EQ(button->text(QAccessible::Value), i == 2 ? "new" : "") << i;
    }
    bar.setSelection(NotchTab::note);
    EXPECT_EQ(self->child(2)->text(QAccessible::Value), "new");
    bar.setBadges({NotchTab::home});
    EXPECT_EQ(self->child(0)->text(QAccessible::Value), "new");
    EXPECT_EQ(self->child(2)->text(QAccessible::Value), "");

    press(self->child(6));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).value<NotchTab>(), NotchTab::pet);
}

TEST(Accessibility, TheGearIsASettingsButtonOnlyWhileTheNotchIsOpen) {
    NotchFixture f;
    NotchHeaderView header(f.state(), QSizeF(180, 32), f.clock, f.ticker);
    header.resize(620, 32);
    header.show();
    QSignalSpy gear(&header, &NotchHeaderView::gearClicked);
    QAccessibleInterface* self = QAccessible::queryAccessibleInterface(&header);
    ASSERT_EQ(self->childCount(), 1);
    QAccessibleInterface* settings = self->child(0);
    EXPECT_EQ(settings->text(QAccessible::Name), "Settings");
    EXPECT_TRUE(settings->state().invisible);
    press(settings);
    EXPECT_EQ(gear.count(), 0);
    header.setOpen(true);
    EXPECT_FALSE(settings->state().invisible);
    press(settings);
    EXPECT_EQ(gear.count(), 1);
}

} // namespace
} // namespace vm::test
