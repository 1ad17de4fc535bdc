#pragma once

// Buttons that a widget paints itself (the tab bar's pages, the adoption stage's previews, the
// header's gear, the options of a segmented control) have no widgets of their own, so a screen
// reader would find nothing there to read or press. A widget that paints buttons implements
// PaintedButtons; its accessible interface then lists one push button per painted button, with
// its name, its value and a press action, over Qt's accessibility bridge (AT-SPI on Linux).
//
// The same goes for what a widget paints to be read rather than pressed (a whisper in the thread,
// a tile's number, a meter): such an element says so through its role (static text, list item,
// progress bar, picture) and then has no press action. A static text or list item also offers
// its name as text, so a change of a live line is announced as text changed.

#include <QAccessible>
#include <QRectF>
#include <QString>

#include <optional>

class QAbstractButton;
class QWidget;

namespace vm {

class PaintedButtons {
public:
    virtual ~PaintedButtons() = default;

    virtual int paintedButtonCount() const = 0;
    // In the widget's coordinates.
    virtual QRectF paintedButtonRect(int index) const = 0;
    virtual QString paintedButtonName(int index) const = 0;
    // What the button says after its name ("new" on a badged page); empty for nothing. AT-SPI
    // has no text value for a button, so the bridge hands it on as the element's description,
    // which readers speak after the name.
    virtual QString paintedButtonValue(int) const { return {}; }
    // Whether the button is on screen and takes presses now.
    virtual bool paintedButtonShown(int) const { return true; }
    // For buttons that stay chosen (a segmented control's option): whether this one is.
    virtual bool paintedButtonCheckable() const { return false; }
    virtual bool paintedButtonChecked(int) const { return false; }
    // What the painting widget itself is (a list of rows, a tab list); a group by default.
    virtual QAccessible::Role paintingWidgetRole() const { return QAccessible::Grouping; }
    // What the element is; only buttons, page tabs, check boxes and radio buttons are pressed.
    virtual QAccessible::Role paintedButtonRole(int) const { return QAccessible::Button; }
    // The current one of a set (the page tab on screen).
    virtual bool paintedButtonSelected(int) const { return false; }
    // A meter's level from 0 to 1; none for anything else.
    virtual std::optional<double> paintedButtonLevel(int) const { return std::nullopt; }
    // What a click on the button does (never called for elements that are only read).
    virtual void pressPaintedButton(int index) = 0;
};

// Whether elements of `role` are pressed (and so have a press action).
bool isPressedRole(QAccessible::Role role);

// Shows the painted buttons of `widget`, which implements PaintedButtons, to assistive technology.
// Called in the widget's constructor, before it is named (naming it tells assistive technology,
// which then makes its interface): an interface made for it before (a reader listening as it was
// created) knew nothing of its buttons and is replaced.
void exposePaintedButtons(QWidget* widget);

// A checkable button whose click asks for the other state and whose owner then sets it (a switch,
// a mood, a coat): a reader's toggle clicks it, as the pointer would, instead of flipping its
// checked state behind the owner's back. Call before naming it.
void exposeClickedCheck(QAbstractButton* button);

// Shows the top-level `window` to assistive technology as a window (a plain widget would say it is a
// filler), named by its title.
void exposeAsWindow(QWidget* window);

// Tells assistive technology that a painted button's name, value, state or place changed (sent
// only while a client listens).
void paintedButtonChanged(QWidget* widget, int index);

// Tells assistive technology that a painted text changed from `before`: read as a live line, the
// new text is announced.
void paintedTextChanged(QWidget* widget, int index, const QString& before);

// Tells assistive technology that the painted elements came, went or were replaced.
void paintedButtonsReset(QWidget* widget);

} // namespace vm
