#pragma once

// The notch's geometry as a function of what it shows, apart from any view.

#include "model/constants.h"
#include "notch/notch_geometry.h"

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace vm {

// The notch's sizes, radii and wing widths: pure functions of what the notch shows.
struct NotchLayout {
    static constexpr double openWidth = 648;
    static constexpr double openHeight = 350;
    static constexpr double bannerExtra = 22;   // the closed notch grows this much for a banner
    static constexpr double sideAllowance = 12; // beside the wings
    static constexpr double hoverOpenDelay = 0.30;
    static constexpr double hoverCloseDelay = 0.35;
    static constexpr double openSpanLength = 0.7;
    static constexpr double tabSpanLength = 0.5;

    struct Radii {
        double top = 0;
        double bottom = 0;
        friend bool operator==(const Radii&, const Radii&) = default;
    };

    // 104 with the partner's mood shown with its word, else 60.
    static double wingWidth(bool moodWithWord);
    // The drawn size of the black notch.
    static QSizeF notchSize(const NotchGeometry& geometry, bool open, bool moodWithWord, bool banner);
    static Radii radii(bool open, bool banner);
    // The spring for a change of what the notch shows; none when no key changed. Of several
    // keys changing at once, the open state wins over the banner, the banner over the wing.
    struct Change {
        bool openChanged = false;
        bool open = false;
        bool bannerChanged = false;
        bool banner = false;
        bool wingChanged = false;
    };
    static std::optional<Spring> springFor(const Change& change);
    // The notch's outline in `rect`: straight sides whose top corners curve outward by `top` and
    // whose bottom corners are rounded by `bottom`.
    static QPainterPath shape(const QRectF& rect, Radii radii);
};

} // namespace vm
