/*
 * Keeps one application-wide flag for keyboard mode and paints focus rings by it. An event filter
 * on the application flips the flag and asks for repaints; showsFocusRing and FocusRingLayer read
 * it at paint time. Smaller filters on the controls give buttons the Return key and grids the
 * arrow keys. Per-widget choices, such as the ring's radius, travel as dynamic properties that a
 * layer looks up when it paints.
 */
#include "kit/focus_ring.h"

#include "kit/shapes.h"
#include "model/constants.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace vm {
namespace {

// Set through setFocusRingRadius and read in paintEvent; a widget without it gets a radius of 8.
const char* const radiusProperty = "vmFocusRingRadius";
const char* const ownRingProperty = "vmOwnFocusRing";

// A key that moves the focus or the choice among controls: Tab and Shift+Tab anywhere, the arrows,
// Home and End outside text (where they move the caret). Typing, Space and Return are not: someone
// who clicked a field and types is still using the pointer.
bool navigates(const QKeyEvent* key) {
    // Tab counts with whatever modifiers are held. The other keys count only without Ctrl, Alt and
    // Meta, and only if the focused widget takes no input method, which is how a text field is
    // recognised here.
    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End: {
        const QWidget* focus = QApplication::focusWidget();
        return !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
               !(focus && focus->testAttribute(Qt::WA_InputMethodEnabled));
    }
    default: return false;
    }
}

// Watches the application's input for keyboard mode: a navigation key turns the rings on, a click
// turns them off; the widget holding the focus repaints when that changes.
class InputWatch : public QObject {
public:
    // A filter on the application runs before the receiver's own filters, so an arrow key has
    // switched the mode on by the time ArrowGrid moves the focus.
    InputWatch() { qApp->installEventFilter(this); }
    bool keyboard = false;
    QPoint pointerAtStart; // where the pointer rested as the keyboard took over

    // Repeated calls with the same value do nothing. That keeps pointerAtStart at the position of
    // the real switch, however many navigation keys follow.
    void set(bool on) {
        if (on == keyboard)
            return;
        keyboard = on;
        if (on)
            pointerAtStart = QCursor::pos();
        if (QWidget* focused = QApplication::focusWidget())
            focused->update();
        // A layer paints the ring outside the focused widget's own area, so updating that widget
        // isn't enough. Layers register nowhere and are found by walking the widgets.
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* layer = qobject_cast<FocusRingLayer*>(widget))
                layer->update();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (navigates(static_cast<QKeyEvent*>(event)))
                set(true);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: set(false); break;
        default: break;
        }
        // Only observes: returning true would swallow the application's keys and clicks.
        return false;
    }
};

InputWatch* watch() {
    if (!qApp)
        return nullptr;
    // The application owns the watch. The QPointer turns null when it is destroyed, so a later
    // application object gets a fresh watch instead of a dangling pointer.
    static QPointer<InputWatch> instance;
    if (!instance) {
        instance = new InputWatch;
        instance->setParent(qApp);
    }
    return instance;
}

// Return and Enter press a keyboard button as Space does.
class ReturnPresses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || (key != Qt::Key_Return && key != Qt::Key_Enter))
            return false;
        if (button->isEnabled())
            button->animateClick();
        // The key is consumed for a disabled button too, so it doesn't travel on to a parent that
        // would act on Return.
        return true;
    }
};

// Moves the focus by index arithmetic over a flat list of cells. With 7 cells in 3 columns, Down
// from index 2 goes to 5, and Down from 5 would be 8, so the focus stays. Left from 3 goes to 2,
// the end of the row above. A hidden, disabled or destroyed target also leaves the focus where it
// is; it isn't skipped.
class ArrowGrid : public QObject {
public:
    // At least one column, or Up and Down would go nowhere or the wrong way.
    ArrowGrid(const QList<QWidget*>& cells, int columns, QObject* parent)
        : QObject(parent), columns_(std::max(1, columns)) {
        for (QWidget* cell : cells) {
            cells_.append(cell);
            cell->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        qsizetype at = -1;
        for (qsizetype i = 0; i < cells_.size(); ++i)
            if (cells_[i].data() == watched)
                at = i;
        if (at < 0)
            return false;
        const qsizetype count = cells_.size();
        // In a right-to-left layout the next cell lies to the left, so Left and Right swap their
        // steps; the other keys keep theirs.
        const bool rtl = static_cast<QWidget*>(watched)->layoutDirection() == Qt::RightToLeft;
        qsizetype to = at;
        switch (key->key()) {
        case Qt::Key_Left: to = at + (rtl ? 1 : -1); break;
        case Qt::Key_Right: to = at + (rtl ? -1 : 1); break;
        case Qt::Key_Up: to = at - columns_; break;
        case Qt::Key_Down: to = at + columns_; break;
        case Qt::Key_Home: to = 0; break;
        case Qt::Key_End: to = count - 1; break;
        default: return false;
        }
        // The edges hold: past them there is nothing to go to.
        if (to >= 0 && to < count && cells_[to] && cells_[to]->isVisible() && cells_[to]->isEnabled())
            cells_[to]->setFocus(Qt::TabFocusReason);
        // Consumed even when the focus stays put, so the cell's own arrow handling can't move it
        // elsewhere.
        return true;
    }

private:
    // A destroyed cell leaves a null entry in place, so the indices of the others keep matching
    // the rows and columns.
    QList<QPointer<QWidget>> cells_;
    int columns_;
};

} // namespace

// The first cell owns the grid, so the arrow keys work for as long as that cell lives.
void arrowKeysMoveAmong(const QList<QWidget*>& cells, int columns) {
    if (!cells.isEmpty())
        new ArrowGrid(cells, columns, cells.first());
}

void watchKeyboard() { watch(); }

bool keyboardInUse() {
    const InputWatch* w = watch();
    return w && w->keyboard;
}

void markKeyboardInUse() {
    if (InputWatch* w = watch())
        w->set(true);
}

void pointerCameBack(const QPoint& global) {
    // A view that grows under a resting pointer reports it entering too: that is no return.
    InputWatch* w = watch();
    if (w && w->keyboard && global != w->pointerAtStart)
        w->set(false);
}

bool showsFocusRing(const QWidget* widget) {
    return widget && widget->hasFocus() && keyboardInUse();
}

void paintFocusRing(QPainter& painter, const QRectF& rect, double radius, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color.isValid() ? color : Palette::pink(), 2));
    // The 2-wide pen is centred on a path 1 outside the rect, so the stroke covers 0 to 2 beyond
    // the edge and leaves the control uncovered. The radius grows by the same 1 to keep the
    // corners parallel.
    painter.drawPath(continuousRoundedRect(rect.adjusted(-1, -1, 1, 1), radius + 1));
    painter.restore();
}

void makeKeyboardButton(QAbstractButton* button, double radius) {
    // TabFocus leaves out click focus, so pressing the button with the pointer doesn't take the
    // focus from a field.
    button->setFocusPolicy(Qt::TabFocus);
    setFocusRingRadius(button, radius);
    button->installEventFilter(new ReturnPresses(button));
}

void setFocusRingRadius(QWidget* widget, double radius) { widget->setProperty(radiusProperty, radius); }

void drawsOwnFocusRing(QWidget* widget) { widget->setProperty(ownRingProperty, true); }

FocusRingLayer::FocusRingLayer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("focusRingLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    parent->installEventFilter(this);
    // The filter only reports later resizes, so the current size is taken here; likewise the
    // follow call below picks up a focus set before the layer existed. The parent must not be
    // null.
    setGeometry(parent->rect());
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
    watch();
    follow(QApplication::focusWidget());
}

// Conditions are checked again at each call, because visibility, parentage and keyboard mode can
// change without the focus moving.
QWidget* FocusRingLayer::ringed() const {
    QWidget* focus = focus_;
    if (!focus || !keyboardInUse() || !focus->isVisible() || !parentWidget() ||
        !parentWidget()->isAncestorOf(focus) || focus->property(ownRingProperty).toBool())
        return nullptr;
    return focus;
}

// Moves the event filter from the old focused widget to the new one. isAncestorOf is false for the
// parent itself, so focus_ isn't the parent, and removing the filter here doesn't cost the layer
// its resize tracking.
void FocusRingLayer::follow(QWidget* focus) {
    if (focus_)
        focus_->removeEventFilter(this);
    focus_ = focus && parentWidget() && parentWidget()->isAncestorOf(focus) ? focus : nullptr;
    // The ring moves with its widget.
    if (focus_)
        focus_->installEventFilter(this);
    update();
}

bool FocusRingLayer::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == parentWidget() && type == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    else if (watched == focus_ && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show ||
                                   type == QEvent::Hide))
        update();
    return QWidget::eventFilter(watched, event);
}

void FocusRingLayer::paintEvent(QPaintEvent*) {
    QWidget* focus = ringed();
    if (!focus)
        return;
    QPainter p(this);
    const QRectF r(QRectF(focus->mapTo(parentWidget(), QPoint(0, 0)), QSizeF(focus->size())));
    // Testing validity rather than the value lets a control ask for square corners with a radius
    // of 0.
    const QVariant radius = focus->property(radiusProperty);
    paintFocusRing(p, r.translated(-pos()), radius.isValid() ? radius.toDouble() : 8);
}

} // namespace vm
