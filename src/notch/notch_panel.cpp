#include "notch/notch_panel.h"

#include "kit/painted_buttons.h"

#include <QEvent>
#include <QPalette>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vm {
namespace x11 {
namespace {

xcb_connection_t* connection() {
    auto* native = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return native ? native->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// The screen the application is on: the one DISPLAY names (":1.1" is screen 1 of display 1).
int screenNumber() {
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':'), dot = display.lastIndexOf('.');
    return colon >= 0 && dot > colon ? display.mid(dot + 1).toInt() : 0;
}

xcb_screen_t* defaultScreen(xcb_connection_t* c) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int n = screenNumber(); n > 0 && it.rem > 1; --n)
        xcb_screen_next(&it);
    return it.data;
}

void sendToRoot(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, uint32_t d0, uint32_t d1,
                uint32_t d2) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = type;
    ev.data.data32[0] = d0;
    ev.data.data32[1] = d1;
    ev.data.data32[2] = d2;
    ev.data.data32[3] = 1; // the source of a state request: a normal application
    xcb_send_event(c, 0, defaultScreen(c)->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
}

} // namespace

bool available() {
    return connection() != nullptr;
}

bool compositing() {
    xcb_connection_t* c = connection();
    if (!c)
        return false;
    // Each screen has its own compositing selection: _NET_WM_CM_S<screen>.
    const xcb_atom_t selection = atom(c, QByteArray("_NET_WM_CM_S" + QByteArray::number(screenNumber())).constData());
    if (selection == XCB_ATOM_NONE)
        return false;
    auto* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

void makeSticky(quint32 window) {
    xcb_connection_t* c = connection();
    if (!c || !window)
        return;
    const xcb_atom_t netState = atom(c, "_NET_WM_STATE");
    const xcb_atom_t netDesktop = atom(c, "_NET_WM_DESKTOP");
    const std::vector<xcb_atom_t> wanted{atom(c, "_NET_WM_STATE_STICKY"), atom(c, "_NET_WM_STATE_ABOVE"),
                                         atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                         atom(c, "_NET_WM_STATE_SKIP_PAGER")};

    // The property itself: read what Qt (or the window manager) put there and add ours. Window
    // managers read it when the window maps; with no window manager it is simply what stands.
    std::vector<xcb_atom_t> states;
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, netState, XCB_ATOM_ATOM, 0, 64), nullptr);
    if (reply && reply->format == 32) {
        const auto* existing = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        states.assign(existing, existing + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    for (xcb_atom_t a : wanted)
        if (std::find(states.begin(), states.end(), a) == states.end())
            states.push_back(a);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, netState, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.data());
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, netDesktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);

    // A running window manager owns these once the window is mapped: ask it as well.
    constexpr uint32_t add = 1;
    sendToRoot(c, window, netState, add, wanted[0], wanted[1]);
    sendToRoot(c, window, netState, add, wanted[2], wanted[3]);
    sendToRoot(c, window, netDesktop, allDesktops, 1, 0); // the source comes second here
    xcb_flush(c);
}

namespace {

void setShape(quint32 window, xcb_shape_kind_t kind, const QRegion& region) {
    xcb_connection_t* c = connection();
    if (!c || !window)
        return;
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(static_cast<size_t>(region.rectCount()));
    for (const QRect& r : region)
        rects.push_back({static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()),
                         static_cast<uint16_t>(r.width()), static_cast<uint16_t>(r.height())});
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
                         static_cast<uint32_t>(rects.size()), rects.data());
    xcb_flush(c);
}

} // namespace

void setInputShape(quint32 window, const QRegion& region) { setShape(window, XCB_SHAPE_SK_INPUT, region); }

void setBoundingShape(quint32 window, const QRegion& region) { setShape(window, XCB_SHAPE_SK_BOUNDING, region); }

QRegion boundingShape(quint32 window) {
    xcb_connection_t* c = connection();
    if (!c || !window)
        return {};
    auto* reply = xcb_shape_get_rectangles_reply(
        c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_BOUNDING), nullptr);
    QRegion region;
    if (reply) {
        const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply);
        for (int i = 0, n = xcb_shape_get_rectangles_rectangles_length(reply); i < n; ++i)
            region += QRect(r[i].x, r[i].y, r[i].width, r[i].height);
    }
    std::free(reply);
    return region;
}

} // namespace x11

namespace {

// A region in the window's device pixels.
QRegion scaled(const QRegion& region, double ratio) {
    if (ratio == 1)
        return region;
    QRegion out;
    for (const QRect& r : region) {
        const QPoint from(qRound(r.left() * ratio), qRound(r.top() * ratio));
        const QPoint to(qRound((r.right() + 1) * ratio), qRound((r.bottom() + 1) * ratio));
        out += QRect(from, to - QPoint(1, 1));
    }
    return out;
}

} // namespace

NotchPanel::NotchPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11NetWmWindowTypeUtility);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFocusPolicy(Qt::NoFocus);
    // Never shown by the desktop (no title bar); it names the window to assistive technology.
    exposeAsWindow(this);
    setWindowTitle(QStringLiteral("Velmarin"));
    composited_ = x11::compositing();
    if (composited_ || !x11::available()) {
        // Offscreen and composited desktops draw what the views leave clear as clear.
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        // Opaque and cut to the drawing: what the views leave clear inside the cut (the
        // antialiased edge of the outline) is the notch's black, never the window colour.
        QPalette black = palette();
        black.setColor(QPalette::Window, Qt::black);
        setPalette(black);
    }
    setAutoFillBackground(false);
    resize(static_cast<int>(NotchGeometry::panelWidth), static_cast<int>(NotchGeometry::panelHeight));
}

void NotchPanel::place(const NotchGeometry& geometry) {
    setGeometry(geometry.panelRect());
}

void NotchPanel::setInputRegion(const QRegion& region) {
    if (region == input_)
        return;
    input_ = region;
    applyShapes();
}

void NotchPanel::setInputShape(const QPainterPath& shape) {
    QRegion region;
    for (const QPolygonF& polygon : shape.toFillPolygons())
        region += QRegion(polygon.toPolygon(), shape.fillRule());
    input_ = region;
    drawn_ = devicePixels(shape, devicePixelRatioF());
    applyShapes();
}

void NotchPanel::setDrawnRegion(const QRegion& devicePixels) {
    if (devicePixels == drawn_)
        return;
    drawn_ = devicePixels;
    if (!composited_)
        applyShapes();
}

QRegion NotchPanel::devicePixels(const QPainterPath& shape, double ratio) {
    const QTransform scale = QTransform::fromScale(ratio, ratio);
    QRegion region;
    for (const QPolygonF& polygon : shape.toFillPolygons(scale))
        region += QRegion(polygon.toPolygon(), shape.fillRule());
    return region;
}

void NotchPanel::applyShapes() {
    // The native window may not exist yet; showing it applies the shapes.
    if (!x11::available() || !windowHandle() || !windowHandle()->handle())
        return;
    const auto window = static_cast<quint32>(winId());
    // Both shapes are in device pixels. Translucent, only the input is cut, so drawn edges keep
    // their antialiasing; opaque, the window is cut to what is drawn as well.
    x11::setInputShape(window, scaled(input_, devicePixelRatioF()));
    if (!composited_)
        x11::setBoundingShape(window, drawn_);
}

void NotchPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyShapes();
    // Qt writes the window's state list as it maps the window, after this event: add ours once
    // the window is up.
    QMetaObject::invokeMethod(this, &NotchPanel::applyDesktopState, Qt::QueuedConnection);
}

void NotchPanel::applyDesktopState() {
    if (x11::available())
        x11::makeSticky(static_cast<quint32>(winId()));
}

void NotchPanel::changeEvent(QEvent* event) {
    // When the panel stops being the active window, a text field inside it gives up its focus,
    // so typing goes back to where the user was.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        if (QWidget* focused = focusWidget())
            focused->clearFocus();
    }
    QWidget::changeEvent(event);
}

} // namespace vm
