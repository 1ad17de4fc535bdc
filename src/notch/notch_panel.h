#pragma once

#include "notch/notch_geometry.h"

#include <QPainterPath>
#include <QRegion>
#include <QWidget>

namespace vm {

// The one borderless window the notch lives in: 688 × 510 at the top centre of the notch screen,
// above other windows, on every desktop, out of the taskbar and the window switcher. It takes the
// pointer only where the notch or its card is drawn (setInputRegion), so the rest of the top of
// the screen stays clickable. Needs an X11 display (or XWayland); elsewhere it is a plain window.
class NotchPanel : public QWidget {
    Q_OBJECT
public:
    explicit NotchPanel(QWidget* parent = nullptr);

    // Moves the panel to the geometry's panel rectangle. Nothing else moves it.
    void place(const NotchGeometry& geometry);

    // The part of the panel (panel coordinates) that is drawn and takes the pointer. Without a
    // compositing manager the window is also cut to this region, since it cannot be transparent.
    void setInputRegion(const QRegion& region);
    // The same for a drawn outline (filled as the path's fill rule says), to the whole pixel.
    void setInputShape(const QPainterPath& shape);
    QRegion inputRegion() const { return input_; }

    // Whether a compositing manager runs, so the panel is truly translucent outside its drawing.
    bool isComposited() const { return composited_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyInputRegion();
    void applyDesktopState();

    QRegion input_;
    bool composited_ = false;
};

namespace x11 {
// True when the application runs on X11 (the xcb platform).
bool available();
// True when a compositing manager owns the default screen's compositing selection.
bool compositing();
// Keeps the window above others, on every desktop, out of taskbar and pager (_NET_WM_STATE and
// _NET_WM_DESKTOP, set on the window and requested from a running window manager).
void makeSticky(quint32 window);
// Restricts where the window takes pointer input (input shape), leaving its drawing alone.
void setInputShape(quint32 window, const QRegion& region);
} // namespace x11

} // namespace vm
