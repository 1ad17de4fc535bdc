// The pointer over the notch view: hovering opens it after a rest and leaving closes it after a
// moment, unless a text field is being edited or a window of the notch's own is open.
#include "notch/notch_view.h"

#include "kit/focus_ring.h"
#include "notch/notch_header.h"
#include "notch/open_notch_view.h"
#include "platform/clock.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace vm {

void NotchView::hoverChanged(bool hovering) {
    if (retired_)
        return;
    hovering_ = hovering;
    if (hoverWait_)
        clock().cancel(hoverWait_);
    // One wait at a time; a crossing of the edge restarts it with the other delay.
    hoverWait_ = clock().schedule(hovering ? NotchLayout::hoverOpenDelay : NotchLayout::hoverCloseDelay,
                                  Clock::Kind::Continuous, [this, hovering] {
                                      hoverWait_ = 0;
                                      if (hovering)
                                          setOpen(true);
                                      else if (!keepsOpenForEditing() && !keepsOpenForOwnWindow() &&
                                               !holdsKeyboard())
                                          setOpen(false);
                                  });
}

bool NotchView::holdsKeyboard() const {
    QWidget* focus = QApplication::focusWidget();
    return open_ && focus && isAncestorOf(focus) && focus->window()->isActiveWindow() && keyboardInUse();
}

void NotchView::focusMoved(QWidget* from, QWidget* to) {
    // The keyboard left the notch (another window took it) with the pointer away: it closes as
    // if the pointer had just left.
    if (retired_ || !open_ || hovering_ || !from || !isAncestorOf(from) || (to && isAncestorOf(to)))
        return;
    if (!hoverWait_ && !keepsOpenForEditing() && !keepsOpenForOwnWindow() && !holdsKeyboard())
        hoverChanged(false);
}

void NotchView::openForKeyboard() {
    if (retired_)
        return;
    markKeyboardInUse();
    if (open_ && card_ && card_->isVisible()) {
        card_->tabBar()->setFocus(Qt::TabFocusReason);
        return;
    }
    focusBarOnShow_ = true;
    setOpen(true);
}

QList<QWidget*> NotchView::focusOrder() const {
    QList<QWidget*> order;
    // Text fields take a click only, so that activating the window never lands in one; Tab here
    // reaches them all the same.
    auto reachable = [](QWidget* w) {
        const bool field = w->testAttribute(Qt::WA_InputMethodEnabled) && (w->focusPolicy() & Qt::ClickFocus);
        return w->isVisible() && w->isEnabled() && ((w->focusPolicy() & Qt::TabFocus) || field) && !w->focusProxy();
    };
    if (header_ && reachable(header_))
        order << header_;
    if (card_ && card_->isVisible()) {
        // The page's (or the settings') own controls, in their focus chain, then the tab bar.
        QWidget* bar = card_->tabBar();
        QWidget* w = card_;
        while ((w = w->nextInFocusChain()) && w != card_) {
            if (card_->isAncestorOf(w) && w != bar && reachable(w) && !order.contains(w))
                order << w;
        }
        if (reachable(bar))
            order << bar;
    }
    return order;
}

bool NotchView::focusNextPrevChild(bool next) {
    const QList<QWidget*> order = focusOrder();
    if (order.isEmpty())
        return false;
    QWidget* focus = QApplication::focusWidget();
    const qsizetype at = order.indexOf(focus);
    const qsizetype count = order.size();
    qsizetype to = 0;
    if (at < 0)
        to = next ? 0 : count - 1;
    else
        to = (at + (next ? 1 : -1) + count) % count;
    order[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void NotchView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && open_ && showsSettings_) {
        // After the key has been handled: the settings (perhaps its receiver) go with them.
        QMetaObject::invokeMethod(
            this,
            [this] {
                setShowsSettings(false);
                if (card_)
                    card_->tabBar()->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool NotchView::keepsOpenForEditing() {
    if (!editing_)
        return false;
    if (services_.textFieldFocused())
        return true;
    editing_ = false;
    emit editingChanged(false);
    return false;
}

QWidget* NotchView::ownWindow() const {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // A tooltip goes by itself as the pointer leaves: it holds nothing open.
        if (!window->isVisible() || window == this->window() || window->windowType() == Qt::ToolTip)
            continue;
        for (QWidget* p = window->parentWidget(); p; p = p->parentWidget())
            if (p == this)
                return window;
    }
    return nullptr;
}

bool NotchView::keepsOpenForOwnWindow() {
    // A popup takes the pointer as it opens (the anniversary calendar, a menu), so the notch saw
    // it leave: the pointer is in the notch's own window, which counts as inside until it closes.
    QWidget* window = ownWindow();
    if (!window)
        return false;
    hovering_ = true;
    if (window != watchedWindow_) {
        if (watchedWindow_)
            watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window;
        window->installEventFilter(this);
    }
    return true;
}

bool NotchView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::Hide) {
        watchedWindow_->removeEventFilter(this);
        watchedWindow_ = nullptr;
        // Once the window is gone: where is the pointer now?
        QMetaObject::invokeMethod(this, &NotchView::ownWindowClosed, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void NotchView::ownWindowClosed() {
    if (retired_ || keepsOpenForOwnWindow())
        return;
    const bool inside = notchRect().contains(mapFromGlobal(QCursor::pos()));
    if (inside != hovering_ || !inside)
        hoverChanged(inside);
}


void NotchView::updatePointerInside(const QPointF& at, const QPointF& global) {
    const bool inside = notchRect().contains(at);
    if (inside && !hovering_)
        pointerCameBack(global.toPoint());
    if (inside != hovering_)
        hoverChanged(inside);
}

void NotchView::enterEvent(QEnterEvent* event) { updatePointerInside(event->position(), event->globalPosition()); }
void NotchView::mouseMoveEvent(QMouseEvent* event) {
    updatePointerInside(event->position(), event->globalPosition());
}
void NotchView::leaveEvent(QEvent*) {
    if (hovering_)
        hoverChanged(false);
}

} // namespace vm
