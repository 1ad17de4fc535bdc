/*
 * Picks one screen out of a list and works out from it the size of the notch, real or drawn, and
 * of its closed state. The argument-less current() describes the running application's screens and
 * passes them to the overload that decides, which touches no QScreen itself. summary() and
 * panelRect() then read only the stored result.
 */
#include "notch/notch_geometry.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace vm {

std::optional<NotchGeometry> NotchGeometry::current() {
    return current(describeScreens());
}

QList<ScreenDescription> NotchGeometry::describeScreens() {
    QList<ScreenDescription> out;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        // Linux screens report no cut-out: the pill path applies.
        ScreenDescription d;
        d.frame = screen->geometry();
        d.availableGeometry = screen->availableGeometry();
        d.isMain = screen == primary;
        out.append(d);
    }
    return out;
}

std::optional<NotchGeometry> NotchGeometry::current(const QList<ScreenDescription>& screens) {
    if (screens.isEmpty())
        return std::nullopt;
    auto it = std::find_if(screens.begin(), screens.end(),
                           [](const ScreenDescription& s) { return s.safeAreaTop > 0; });
    // Without a cut-out on any screen the primary one is taken, and failing that the first in the
    // list, which the empty check above guarantees.
    if (it == screens.end())
        it = std::find_if(screens.begin(), screens.end(), [](const ScreenDescription& s) { return s.isMain; });
    if (it == screens.end())
        it = screens.begin();
    const ScreenDescription& screen = *it;
    const double topBar = screen.topBarHeight();

    NotchGeometry g;
    g.screenFrame = screen.frame;
    // Both side areas are needed, since the cut-out's width is what they leave of the screen: 1500
    // less 650 and 650 is 200.
    if (screen.safeAreaTop > 0 && screen.auxiliaryTopLeft && screen.auxiliaryTopRight) {
        const double width =
            screen.frame.width() - screen.auxiliaryTopLeft->width() - screen.auxiliaryTopRight->width();
        const double height = screen.safeAreaTop;
        double closed = height + 2;
        // For a cut-out 32 high, a bar of 24 gives 32, a bar of 33 gives 33 and a bar of 40 gives
        // 34.
        if (topBar > 0)
            closed = std::min(closed, std::max(topBar, height));
        g.notchSize = QSizeF(width, height);
        g.hasNotch = true;
        g.closedHeight = closed;
        return g;
    }
    const double h = topBar > 0 ? topBar : fallbackHeight;
    g.notchSize = QSizeF(pillWidth, h);
    g.hasNotch = false;
    g.closedHeight = h;
    return g;
}

QString NotchGeometry::summary() const {
    const auto whole = [](double v) { return QString::number(static_cast<long long>(std::trunc(v))); };
    return QStringLiteral("%1 %2\u00D7%3")
        .arg(hasNotch ? QStringLiteral("notch") : QStringLiteral("no notch, pill"), whole(notchSize.width()),
             whole(notchSize.height()));
}

QRect NotchGeometry::panelRect() const {
    // On a screen 1920 wide starting at 0 this is 960 - 344 = 616.
    const double x = screenFrame.center().x() - panelWidth / 2;
    return QRect(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(screenFrame.top())),
                 static_cast<int>(panelWidth), static_cast<int>(panelHeight));
}

} // namespace vm
