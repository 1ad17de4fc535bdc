// What assistive technology finds on the tab bar and the header: each page button one page tab,
// named by its page, valued "new" while badged, selected while shown, pressed like a click; the
// header's texts as they show, closed and open, and the gear while open. And what the keyboard
// reaches in the open notch.

#include "kit/focus_ring.h"
#include "notch/message_banner.h"
#include "notch/notch_header.h"
#include "notch/open_notch_view.h"
#include "notch/support/notch_fixture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QLineEdit>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <functional>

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
    EXPECT_EQ(self->role(), QAccessible::PageTabList);
    ASSERT_EQ(self->childCount(), 7);
    const QStringList titles{"Home", "Together", "Whispers", "Emoji", "Mood", "Photo", "Pet"};
    for (int i = 0; i < 7; ++i) {
        QAccessibleInterface* button = self->child(i);
        EXPECT_EQ(button->role(), QAccessible::PageTab);
        EXPECT_EQ(button->state().selected, i == 0) << i;
        EXPECT_EQ(button->text(QAccessible::Name), titles[i]);
        EXPECT_EQ(button->childCount(), 0); // one element: symbol, title and dot are not parts
        // "new" only on the badged page (whether or not its dot shows).
        EXPECT_EQ(button->text(QAccessible::Description), i == 2 ? "new" : "") << i;
        EXPECT_EQ(button->text(QAccessible::Value), i == 2 ? "new" : "") << i;
    }
    bar.setSelection(NotchTab::note);
    EXPECT_EQ(self->child(2)->text(QAccessible::Value), "new");
    EXPECT_TRUE(self->child(2)->state().selected);
    EXPECT_FALSE(self->child(0)->state().selected);
    bar.setDimmed(true); // the settings lie over the pages: no page is shown
    EXPECT_FALSE(self->child(2)->state().selected);
    bar.setDimmed(false);
    bar.setBadges({NotchTab::home});
    EXPECT_EQ(self->child(0)->text(QAccessible::Value), "new");
    EXPECT_EQ(self->child(2)->text(QAccessible::Value), "");

    press(self->child(6));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).value<NotchTab>(), NotchTab::pet);
}

// The header's elements by name.
QAccessibleInterface* element(QAccessibleInterface* header, int index) {
    QAccessibleInterface* e = header->child(index);
    EXPECT_TRUE(e);
    return e;
}

TEST(Accessibility, TheGearIsASettingsButtonOnlyWhileTheNotchIsOpenCheckedWithTheSettings) {
    NotchFixture f;
    NotchHeaderView header(f.state(), QSizeF(180, 32), f.clock, f.ticker);
    header.resize(620, 32);
    header.show();
    QSignalSpy gear(&header, &NotchHeaderView::gearClicked);
    QAccessibleInterface* self = QAccessible::queryAccessibleInterface(&header);
    ASSERT_EQ(self->childCount(), NotchHeaderView::elementCount);
    QAccessibleInterface* settings = element(self, NotchHeaderView::gear);
    EXPECT_EQ(settings->role(), QAccessible::Button);
    EXPECT_EQ(settings->text(QAccessible::Name), "Settings");
    EXPECT_TRUE(settings->state().invisible);
    press(settings);
    EXPECT_EQ(gear.count(), 0);
    header.setOpen(true);
    EXPECT_FALSE(settings->state().invisible);
    press(settings);
    EXPECT_EQ(gear.count(), 1);
    EXPECT_FALSE(settings->state().checked);
    header.setShowsSettings(true);
    EXPECT_TRUE(settings->state().checked);
}

TEST(Accessibility, TheHeaderReadsWhatItShowsClosedAndOpen) {
    Outbox away;
    away.awayUntil = Date::distantFuture();
    Outbox mood;
    mood.mood = QStringLiteral("\U0001F97A");
    struct Case {
        const char* name;
        Outbox partner;
        QString wing;
    } cases[] = {
        {"nothing: the heart", Outbox{}, "heart"},
        {"a mood with its word", mood, "\U0001F97A missing you"},
        {"away", away, "away"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotchFixture f;
        f.couple.partnerPublishes(c.partner);
        NotchHeaderView header(f.state(), QSizeF(180, 32), f.clock, f.ticker);
        header.resize(620, 32);
        header.show();
        QAccessibleInterface* self = QAccessible::queryAccessibleInterface(&header);
        // Closed: the partner's picture and the wing; nothing of the open row.
        QAccessibleInterface* avatar = element(self, NotchHeaderView::avatar);
        EXPECT_EQ(avatar->role(), QAccessible::Graphic);
        EXPECT_EQ(avatar->text(QAccessible::Name), "ben");
        QAccessibleInterface* wing = element(self, NotchHeaderView::wing);
        EXPECT_EQ(wing->role(), QAccessible::StaticText);
        EXPECT_EQ(wing->text(QAccessible::Name), c.wing);
        EXPECT_EQ(wing->textInterface()->text(0, -1), c.wing);
        EXPECT_FALSE(wing->actionInterface()); // read, never pressed
        EXPECT_FALSE(wing->state().invisible);
        EXPECT_TRUE(element(self, NotchHeaderView::names)->state().invisible);
        // Open: the names and the status; the closed row's parts are gone.
        header.setOpen(true);
        EXPECT_TRUE(wing->state().invisible);
        EXPECT_TRUE(avatar->state().invisible);
        EXPECT_EQ(element(self, NotchHeaderView::names)->text(QAccessible::Name), "ana and ben");
        EXPECT_FALSE(element(self, NotchHeaderView::names)->state().invisible);
        QAccessibleInterface* status = element(self, NotchHeaderView::status);
        EXPECT_EQ(status->text(QAccessible::Name), header.statusLines().value(0));
        EXPECT_EQ(status->state().invisible, header.statusLines().isEmpty());
    }
}

TEST(Accessibility, TheBannerIsOneTextOfTheNameAndTheWhisperAsTyped) {
    NotchFixture f;
    const Message message{QUuid::createUuid(), QStringLiteral("see you <b>soon</b>"), BannerMode::three, f.clock.now()};
    MessageBanner banner(message, QStringLiteral("Ben"), f.clock.now(), f.clock, f.ticker, nullptr);
    banner.resize(200, 20);
    banner.show();
    QAccessibleInterface* self = QAccessible::queryAccessibleInterface(&banner);
    ASSERT_EQ(self->childCount(), 1);
    EXPECT_EQ(self->child(0)->role(), QAccessible::StaticText);
    EXPECT_EQ(self->child(0)->text(QAccessible::Name).simplified(), "ben see you <b>soon</b>");
}

// The open notch from the keyboard, in the window that has it.
struct KeyboardNotch {
    KeyboardNotch() {
        window.resize(int(NotchGeometry::panelWidth), int(NotchGeometry::panelHeight));
        NotchView& v = f.build(true);
        v.setParent(&window);
        v.move(0, 0);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        view = &v;
    }
    // The fixture owns the view: the window must not take it along.
    ~KeyboardNotch() { view->setParent(nullptr); }
    void open() {
        view->openForKeyboard();
        f.advance(1);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &window, k, modifiers);
    }
    // The pointer comes into the notch where it never rested, or goes out of the view.
    void pointerEnters() {
        const QPoint at = view->notchRect().center().toPoint() + QPoint(0, 4);
        QPoint global = view->mapToGlobal(at);
        if (global == QCursor::pos())
            global += QPoint(2, 0);
        QEnterEvent enter(at, at, global);
        QApplication::sendEvent(view, &enter);
        f.advance(1);
    }
    void pointerLeaves() {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(view, &leave);
    }
    NotchFixture f;
    QWidget window;
    NotchView* view = nullptr;
};

TEST(Keyboard, OpenedForTheKeyboardTheTabBarHasTheFocusAndTabGoesRoundInReadingOrder) {
    KeyboardNotch k;
    k.open();
    ASSERT_TRUE(k.view->isOpen());
    NotchTabBar* bar = k.view->openCard()->tabBar();
    EXPECT_EQ(QApplication::focusWidget(), bar);
    EXPECT_TRUE(showsFocusRing(bar));
    // The gear comes first, then the tab bar (the stand-in page has no controls); round again.
    k.key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), k.view->header());
    k.key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), bar);
    k.key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), k.view->header());

    // The arrows change the page; Return on the gear opens the settings, Escape closes them and
    // gives the keyboard back to the tab bar.
    k.key(Qt::Key_Tab);
    k.key(Qt::Key_Right);
    EXPECT_EQ(k.view->tab(), NotchTab::stats);
    k.key(Qt::Key_Left);
    k.key(Qt::Key_Left);
    EXPECT_EQ(k.view->tab(), NotchTab::pet); // round to the last
    k.key(Qt::Key_Backtab, Qt::ShiftModifier);
    k.key(Qt::Key_Return);
    EXPECT_TRUE(k.view->showsSettings());
    k.key(Qt::Key_Escape);
    QApplication::processEvents(); // the settings go once the key has been handled
    EXPECT_FALSE(k.view->showsSettings());
    EXPECT_EQ(QApplication::focusWidget(), bar);
}

// Who holds the open notch as the pointer goes: the keyboard does in keyboard mode (opened from
// the keyboard, or a navigation key moved the focus), not after a click, the pointer's return, or
// typing into a clicked field. Each case ends with the focus on a control in the notch, the field
// no longer edited and the pointer away.
TEST(Keyboard, TheKeyboardHoldsTheNotchOpenOnlyInKeyboardMode) {
    using Step = std::function<void(KeyboardNotch&, QLineEdit*)>;
    const Step pointerLeaves = [](KeyboardNotch& k, QLineEdit*) { k.pointerLeaves(); };
    const Step pointerEnters = [](KeyboardNotch& k, QLineEdit*) { k.pointerEnters(); };
    const Step click = [](KeyboardNotch& k, QLineEdit*) {
        QTest::mouseClick(k.view->openCard(), Qt::LeftButton, {}, QPoint(4, 60));
    };
    const Step tab = [](KeyboardNotch& k, QLineEdit*) { k.key(Qt::Key_Tab); };
    const Step clickField = [](KeyboardNotch&, QLineEdit* field) {
        QTest::mouseClick(field, Qt::LeftButton);
        EXPECT_TRUE(field->hasFocus());
    };
    const Step tabToField = [](KeyboardNotch& k, QLineEdit* field) {
        for (int i = 0; i < 4 && !field->hasFocus(); ++i)
            k.key(Qt::Key_Tab);
        EXPECT_TRUE(field->hasFocus());
    };
    // Typed, the caret moved, sent with Return: the page hands the focus on to the gear.
    const Step writeAndSend = [](KeyboardNotch& k, QLineEdit* field) {
        k.f.textFieldFocused = true;
        k.view->setEditing(true);
        QTest::keyClicks(field, QStringLiteral("hi you"));
        QTest::keyClick(field, Qt::Key_Left);
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClick(field, Qt::Key_Return);
        k.view->header()->setFocus(Qt::OtherFocusReason);
        k.f.textFieldFocused = false;
        k.view->setEditing(false);
    };
    enum Opener { byKeyboard, byPointer };
    struct Case {
        const char* name;
        Opener opener;
        QList<Step> steps;
        bool held;
    } cases[] = {
        {"opened from the keyboard, the pointer never came", byKeyboard, {}, true},
        {"opened from the keyboard, the pointer passes through", byKeyboard, {pointerEnters, pointerLeaves}, false},
        {"opened from the keyboard, then a click in it", byKeyboard, {click}, false},
        {"Tab moves into it, the pointer leaves", byPointer, {tab, pointerLeaves}, true},
        {"Tab, then the pointer leaves, returns and leaves",
         byPointer,
         {tab, pointerLeaves, pointerEnters, pointerLeaves},
         false},
        {"a clicked field, typed into, sent with Return", byPointer, {clickField, writeAndSend, pointerLeaves}, false},
        {"a field reached by Tab, typed into, sent with Return", byPointer, {tabToField, writeAndSend, pointerLeaves},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardNotch k;
        QTest::mouseClick(&k.window, Qt::LeftButton, {}, QPoint(5, 400)); // the pointer in use
        if (c.opener == byKeyboard)
            k.open();
        else
            k.pointerEnters();
        ASSERT_TRUE(k.view->isOpen() && k.view->openCard());
        auto* field = new QLineEdit(k.view->openCard()->page(k.view->tab()));
        field->setFocusPolicy(Qt::ClickFocus); // as the pages' fields: a click or Tab, never activation
        field->setGeometry(10, 20, 120, 24);
        field->show();
        for (const Step& step : c.steps)
            step(k, field);
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus && k.view->isAncestorOf(focus) && focus != field);
        // The ring shows only in keyboard mode.
        EXPECT_EQ(keyboardInUse(), c.held);
        // The pointer's close wait runs out, however it left.
        k.view->hoverChanged(false);
        k.f.advance(2);
        EXPECT_EQ(k.view->isOpen(), c.held);
    }
}

} // namespace
} // namespace vm::test
