#pragma once

// The notch view's moving parts, shared by the files the view is written in.

#include "kit/animation.h"
#include "notch/notch_view.h"
#include "notch/open_notch_view.h"

#include <QImage>
#include <QPointer>
#include <QUuid>

#include <optional>

namespace vm {

// What springs and fades: the notch's size and radii, and the open card's way in and out (drawn
// live but hidden, clipped to the notch, until the notch has reached its open size).
struct NotchView::Motion {
    SpringValue width, height, top, bottom;
    // The keys the springs were last aimed by.
    bool open = false;
    std::optional<QUuid> banner;
    double wing = 0;
    bool aimed = false;

    // The card drawn by the view while it comes in (card_) or goes (leaving).
    QPointer<OpenNotchView> leaving;
    bool cardComing = false;
    double transitionStart = 0;

    // The card at rest, drawn live into a buffer kept across openings, then faded and scaled as
    // a whole: its text is rasterised at rest, where the glyph caches already hold it, not afresh
    // at every scale of the way in, and no memory is allocated per frame (fresh pages fault in
    // one by one, milliseconds for a HiDPI card). The way in is drawn at one pixel per point on
    // any screen: small, moving and faint, it looks no different and costs a quarter on a HiDPI
    // screen. The way out is drawn at the density of the last paint.
    QImage cardBuffer;
    double density = 1;
    // Whether the coming card was drawn once before it shows: its first drawing builds its text
    // layouts and caches (and the buffer), better done in a frame with nothing of the card to show.
    bool primed = false;
};

} // namespace vm
