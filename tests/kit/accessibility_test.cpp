// The painted buttons of a widget, as assistive technology reads and presses them: one push
// button per painted option, named, checked while chosen, pressed like a click.

#include "kit/focus_ring.h"
#include "kit/small_segmented.h"

#include "kit/support/colors.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace vm {
namespace {

// Reads a two-option control through its accessibility tree, then presses an option through the
// same tree. notch and full are fetched once and kept to the end, so every later state() call has
// to answer from the control as it then is, not from a copy taken when the tree was built.
TEST(PaintedButtons, ASegmentedControlsOptionsAreCheckableButtonsAPressSelects) {
    SmallSegmented control({{QStringLiteral("Notch"), {}}, {QStringLiteral("Full Screen"), {}}}, test::testColors());
    control.setSelection(0);
    control.resize(control.sizeHint());
    control.show();
    // The spy is attached after setSelection(0), so whatever that call may emit stays out of the
    // counts below.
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
    // rect() and childAt() both work in screen coordinates, so the centre of an option's own
    // rectangle must lead back to that option.
    EXPECT_EQ(self->childAt(full->rect().center().x(), full->rect().center().y()), full);

    // No mouse event is involved here. The press has to take the same route as a click: one signal
    // carrying the option's index, and the checked state moving from notch to full.
    full->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), 1);
    EXPECT_FALSE(notch->state().checked);
    EXPECT_TRUE(full->state().checked);

    // What can't be seen can't be pressed.
    control.hide();
    // notch is the unselected option at this point, so a press that got through while hidden would
    // raise the count to 2.
    EXPECT_TRUE(full->state().invisible);
    notch->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(selected.count(), 1);
}

// A widget that paints one of each kind of element: a button, a text, a row, a meter, a picture.
class Painted : public QWidget, public PaintedButtons {
public:
    // The name and role lists below hold five entries in the same order, so a new element needs an
    // entry in both, a higher count here and a wider widget in the test.
    int paintedButtonCount() const override { return 5; }
    QRectF paintedButtonRect(int index) const override { return QRectF(index * 20, 0, 20, 20); }
    QString paintedButtonName(int index) const override {
        return QStringList{"Go", "three words here", "ben: hi", "Food", "the playground"}.value(index);
    }
    QAccessible::Role paintedButtonRole(int index) const override {
        return QList<QAccessible::Role>{QAccessible::Button, QAccessible::StaticText, QAccessible::ListItem,
                                        QAccessible::ProgressBar, QAccessible::Graphic}
            .value(index);
    }
    // An empty optional means the element has no level. The tree must then offer no value
    // interface for it, which the test checks for all indices but 3.
    std::optional<double> paintedButtonLevel(int index) const override {
        return index == 3 ? std::optional(0.426) : std::nullopt;
    }
    void pressPaintedButton(int index) override { pressed << index; }
    QList<int> pressed;
};

// Compares each child of the tree with what Painted reports for the same index. Which interfaces a
// child offers follows from its role and level: an action for the button, text for the static text
// and the list item, a value for the progress bar.
TEST(PaintedButtons, OnlyButtonsArePressedTextsReadAsTextAndMetersAsValues) {
    Painted widget;
    // Painted does not register itself, so the test does it before asking for the interface.
    exposePaintedButtons(&widget);
    widget.resize(100, 20);
    widget.show();
    QAccessibleInterface* self = QAccessible::queryAccessibleInterface(&widget);
    ASSERT_EQ(self->childCount(), 5);
    for (int i = 0; i < 5; ++i) {
        QAccessibleInterface* e = self->child(i);
        SCOPED_TRACE(e->text(QAccessible::Name).toStdString());
        EXPECT_EQ(e->role(), widget.paintedButtonRole(i));
        // Only the button has a press; pressing anything else through the tree does nothing.
        EXPECT_EQ(e->actionInterface() != nullptr, i == 0);
        EXPECT_EQ(e->state().readOnly, i != 0);
        // Texts and rows are read as text, whole and in parts.
        const bool text = i == 1 || i == 2;
        // Asserted, not merely expected, because the lines below call through the pointer and must
        // not be reached when it is null.
        ASSERT_EQ(e->textInterface() != nullptr, text);
        if (text) {
            EXPECT_EQ(e->textInterface()->characterCount(), e->text(QAccessible::Name).size());
            // The end offset is exclusive: text(0, 5) of "three words here" is "three", and of
            // "ben: hi" it is "ben: " with the space.
            EXPECT_EQ(e->textInterface()->text(0, 5), e->text(QAccessible::Name).left(5));
        }
        ASSERT_EQ(e->valueInterface() != nullptr, i == 3);
    }
    // The level 0.426 is read as a whole percentage: 42.6 rounds to 43, on a scale that ends at
    // 100.
    EXPECT_EQ(self->child(3)->valueInterface()->currentValue().toDouble(), 43);
    EXPECT_EQ(self->child(3)->valueInterface()->maximumValue().toDouble(), 100);
    self->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(widget.pressed, QList<int>{0});
}

// Follows one focus through three buttons in a row. Focus and ring are separate things: keys move
// the focus and bring the ring, while a pointer click takes the ring away and leaves the focus
// alone.
TEST(FocusRing, ShowsOnlyWhileTheKeyboardIsInUseAndReturnPressesAKeyboardButton) {
    QWidget window;
    auto* a = new QPushButton(QStringLiteral("a"), &window);
    auto* b = new QPushButton(QStringLiteral("b"), &window);
    auto* c = new QPushButton(QStringLiteral("c"), &window);
    b->move(40, 0);
    c->move(80, 0);
    for (QPushButton* button : {a, b, c})
        makeKeyboardButton(button, 4);
    arrowKeysMoveAmong({a, b, c}, 3);
    watchKeyboard();
    window.show();
    QApplication::setActiveWindow(&window);
    // hasFocus() is true only in the active window, so nothing below means anything until
    // activation has happened.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(a->focusPolicy(), Qt::TabFocus); // a click leaves the focus where it was
    a->setFocus();
    // The point lies outside the three buttons, so this click counts as use of the pointer without
    // pressing a button.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(200, 50));
    EXPECT_FALSE(showsFocusRing(a));
    QTest::keyClick(a, Qt::Key_Right);
    EXPECT_TRUE(b->hasFocus());
    EXPECT_TRUE(showsFocusRing(b));
    QTest::keyClick(b, Qt::Key_End);
    EXPECT_TRUE(c->hasFocus());
    QTest::keyClick(c, Qt::Key_Right); // the edge holds
    EXPECT_TRUE(c->hasFocus());
    QSignalSpy clicked(c, &QAbstractButton::clicked);
    QTest::keyClick(c, Qt::Key_Return);
    // QSignalSpy::wait() succeeds only for a signal that arrives while it waits. The click
    // therefore has to come from the event loop after keyClick() has returned; one emitted
    // directly inside the key handler would fail here.
    EXPECT_TRUE(clicked.wait(1000));
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(200, 50));
    EXPECT_FALSE(showsFocusRing(c));
    EXPECT_TRUE(c->hasFocus());
}

TEST(FocusRing, NavigationKeysBeginKeyboardModeTypingDoesNotAndTheReturningPointerEndsIt) {
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("a"), &window);
    auto* field = new QLineEdit(&window);
    field->move(0, 40);
    watchKeyboard();
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Each row sends one key to one focused widget and says whether keyboard mode follows. The key
    // alone does not decide: Right on a button begins it, Left in a field does not, and neither
    // does Right with Ctrl held.
    struct Case {
        const char* name;
        QWidget* focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool keyboard;
    } cases[] = {
        {"Tab from a field", field, Qt::Key_Tab, Qt::NoModifier, true},
        {"Shift+Tab from a button", button, Qt::Key_Backtab, Qt::ShiftModifier, true},
        {"an arrow on a button", button, Qt::Key_Right, Qt::NoModifier, true},
        {"End on a button", button, Qt::Key_End, Qt::NoModifier, true},
        {"a letter typed into a field", field, Qt::Key_A, Qt::NoModifier, false},
        {"Return in a field", field, Qt::Key_Return, Qt::NoModifier, false},
        {"Space on a button", button, Qt::Key_Space, Qt::NoModifier, false},
        {"an arrow moving the caret in a field", field, Qt::Key_Left, Qt::NoModifier, false},
        {"Home in a field", field, Qt::Key_Home, Qt::NoModifier, false},
        {"Ctrl+Right on a button", button, Qt::Key_Right, Qt::ControlModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts every case back to pointer mode, so a row that expects true cannot pass on the mode
        // left by the row before it.
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(200, 80)); // the pointer in use
        ASSERT_FALSE(keyboardInUse());
        // The focus is given with a mouse reason, so that if keyboard mode begins, it is the key
        // that began it and not the focus change.
        c.focus->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(c.focus, c.key, c.modifiers);
        EXPECT_EQ(keyboardInUse(), c.keyboard);
    }

    // The pointer coming back ends keyboard mode; a view growing under the resting pointer (an
    // entry where it rested when the keyboard took over) does not.
    markKeyboardInUse();
    // The same position is a distance of 0 and keeps the mode; 3 pixels to the right is a real
    // move and ends it.
    pointerCameBack(QCursor::pos());
    EXPECT_TRUE(keyboardInUse());
    pointerCameBack(QCursor::pos() + QPoint(3, 0));
    EXPECT_FALSE(keyboardInUse());
}

} // namespace
} // namespace vm
