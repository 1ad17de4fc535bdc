#pragma once

#include <QList>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace vm {

// What the notch layout needs to know of one screen, in global logical coordinates (origin top
// left, y downward). Built from QScreen in the app, by hand in tests.
struct ScreenDescription {
    QRectF frame;              // the whole screen
    QRectF availableGeometry;  // the screen less the top bar, docks and panels
    double safeAreaTop = 0;    // height of a hardware cut-out at the top; 0 on ordinary screens
    std::optional<QRectF> auxiliaryTopLeft;  // the top-bar areas left and right of a cut-out
    std::optional<QRectF> auxiliaryTopRight;
    bool isMain = false;       // the screen the desktop calls primary

    // The top bar's height: how far the available area starts below the screen's top.
    double topBarHeight() const { return availableGeometry.top() - frame.top(); }
};

// Where the notch is: the screen it hangs from, the size of the cut-out (or of the pill drawn in
// its place), whether a real cut-out exists and how tall the closed notch is.
struct NotchGeometry {
    QRectF screenFrame;
    QSizeF notchSize;
    bool hasNotch = false;
    double closedHeight = 0;

    static constexpr double panelWidth = 688;
    static constexpr double panelHeight = 510;
    static constexpr double pillWidth = 180;
    static constexpr double fallbackHeight = 32;

    // The screens as the desktop reports them now; none without a screen.
    static std::optional<NotchGeometry> current();
    // The same choice over described screens, in the desktop's order.
    static std::optional<NotchGeometry> current(const QList<ScreenDescription>& screens);
    // The described screens of the running application.
    static QList<ScreenDescription> describeScreens();

    // "notch 185×32" or "no notch, pill 180×24", for the launch line.
    QString summary() const;

    // The notch panel's rectangle: 688 × 510, its top on the screen's top, centred across it.
    QRect panelRect() const;

    friend bool operator==(const NotchGeometry&, const NotchGeometry&) = default;
};

} // namespace vm
