#pragma once

// Buttons that a widget paints itself (the tab bar's pages, the adoption stage's previews, the
// header's gear, the options of a segmented control) have no widgets of their own, so a screen
// reader would find nothing there to read or press. A widget that paints buttons implements
// PaintedButtons; its accessible interface then lists one push button per painted button, with
// its name, its value and a press action, over Qt's accessibility bridge (AT-SPI on Linux).

#include <QRectF>
#include <QString>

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
    // What a click on the button does.
    virtual void pressPaintedButton(int index) = 0;
};

// Shows the painted buttons of `widget`, which implements PaintedButtons, to assistive technology.
// Called at the end of the widget's constructor: an interface made for it while it was still being
// built (a reader listening as it was created) knew nothing of its buttons and is replaced.
void exposePaintedButtons(QWidget* widget);

// Tells assistive technology that a painted button's name, value, state or place changed (sent
// only while a client listens).
void paintedButtonChanged(QWidget* widget, int index);

} // namespace vm
