#pragma once

// The keyboard's place in the notch's painted controls. In keyboard mode a control shows a pink
// ring when it holds the focus. Keyboard mode begins when the notch opens for the keyboard or a
// navigation key (Tab, Shift+Tab, the arrows outside text) moves among the controls; it ends with a
// click or the pointer coming back into the notch. Typing into a clicked field leaves it off, so
// someone using the pointer never sees a ring.
//
// Whole-widget controls (a painted button, a field) get their ring from a FocusRingLayer laid
// over the view that holds them; a widget that paints several controls (the tab bar, a segmented
// control) draws the ring around the one in focus itself.

#include <QPointer>
#include <QRectF>
#include <QWidget>

class QAbstractButton;
class QPainter;

namespace vm {

// Starts watching the keys and clicks (once per application; also on first use of the others).
void watchKeyboard();
// Whether the app is in keyboard mode.
bool keyboardInUse();
// The keyboard took over without a key (the notch opened for it): rings show until a click.
void markKeyboardInUse();
// The pointer came into a view of the keyboard's at `global` (screen coordinates): keyboard mode
// ends, unless the pointer rests where it was when the keyboard took over.
void pointerCameBack(const QPoint& global);

// Whether `widget` draws its focus ring now.
bool showsFocusRing(const QWidget* widget);
// The ring just outside `rect`, following its rounded corners; in the accent unless the control
// itself is filled with it.
void paintFocusRing(QPainter& painter, const QRectF& rect, double radius, const QColor& color = QColor());

// A painted button that the keyboard reaches: Tab stops on it (a click still leaves the focus
// where it was), Space and Return press it, and its ring follows its shape, rounded by `radius`.
void makeKeyboardButton(QAbstractButton* button, double radius);
// The ring of a focused widget, rounded by `radius` (for controls that aren't buttons).
void setFocusRingRadius(QWidget* widget, double radius);
// `widget` draws its own ring; the layer leaves it alone.
void drawsOwnFocusRing(QWidget* widget);

// The arrow keys move the focus within a grid of controls laid out in rows of `columns`, left to
// right (Home and End go to the first and the last).
void arrowKeysMoveAmong(const QList<QWidget*>& cells, int columns);

// Draws the ring of the focused widget among its parent's descendants, above them all; never takes
// the pointer. Keep it raised over its siblings.
class FocusRingLayer : public QWidget {
    Q_OBJECT
public:
    explicit FocusRingLayer(QWidget* parent);
    // The focused widget whose ring shows now, or none.
    QWidget* ringed() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QWidget* focus);
    QPointer<QWidget> focus_;
};

} // namespace vm
