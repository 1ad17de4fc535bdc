#pragma once

#include "notch/notch_geometry.h"

#include <QPainterPath>
#include <QRegion>
#include <QWidget>

namespace vm {

// The one borderless window the notch lives in: 688 × 510 at the top centre of the notch screen,
// above other windows, on every desktop, out of the taskbar and the window switcher. It takes the
// pointer only where the notch or its card is (setInputRegion), so the rest of the top of the
// screen stays clickable. Without a compositing manager it is cut to what is drawn
// (setDrawnRegion): the notch's outline and the glyphs of running pours. Needs an X11 display
// (or XWayland); elsewhere it is a plain window.
class NotchPanel : public QWidget {
    Q_OBJECT
public:
    explicit NotchPanel(QWidget* parent = nullptr);

    // Moves the panel to the geometry's panel rectangle. Nothing else moves it.
    void place(const NotchGeometry& geometry);

    // The part of the panel (panel coordinates) that takes the pointer.
    void setInputRegion(const QRegion& region);
    // A drawn outline (filled as the path's fill rule says) that takes the pointer and is all
    // that is drawn.
    void setInputShape(const QPainterPath& shape);
    QRegion inputRegion() const { return input_; }

    // What is drawn, in the window's device pixels. Without a compositing manager the window
    // cannot be see-through, so it is cut to this; with one it changes nothing.
    void setDrawnRegion(const QRegion& devicePixels);
    QRegion drawnRegion() const { return drawn_; }
    // The pixels a filled outline (panel coordinates) covers on a screen of `ratio`.
    static QRegion devicePixels(const QPainterPath& shape, double ratio);

    // Whether a compositing manager runs, so the panel is truly translucent outside its drawing.
    bool isComposited() const { return composited_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyShapes();
    void applyDesktopState();

    QRegion input_;
    QRegion drawn_;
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
// Restricts where the window takes pointer input (input shape, device pixels), leaving its
// drawing alone.
void setInputShape(quint32 window, const QRegion& region);
// Cuts the window to `region` (bounding shape, device pixels): nothing outside it shows.
void setBoundingShape(quint32 window, const QRegion& region);
// The window's bounding shape (device pixels, window coordinates): its whole rectangle when it
// is not cut.
QRegion boundingShape(quint32 window);
} // namespace x11

} // namespace vm
