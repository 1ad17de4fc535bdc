// Where the notch view's parts lie as the notch springs: the notch's rectangle and outline, the
// header, banner and pours placed in it, and the regions handed to the panel.
#include "notch/notch_view.h"

#include "notch/message_banner.h"
#include "notch/notch_header.h"
#include "notch/notch_panel.h"
#include "notch/notch_view_motion.h"
#include "kit/tickers.h"
#include "notch/effect/splash_window.h"

#include <algorithm>

namespace vm {

QRectF NotchView::notchRect() const {
    const double now = ticker_.now();
    const double w = motion_->width.value(now), h = motion_->height.value(now);
    return {(width() - w) / 2, 0, w, h};
}

QRectF NotchView::targetNotchRect() const {
    const QSizeF s = NotchLayout::notchSize(geometry_, open_, moodWithWord(), bannerShowing());
    return {(width() - s.width()) / 2, 0, s.width(), s.height()};
}

QRegion NotchView::inputRegion() const { return input_; }

QPainterPath NotchView::outline() const {
    const double now = ticker_.now();
    return NotchLayout::shape(notchRect(), {motion_->top.value(now), motion_->bottom.value(now)});
}

void NotchView::layoutChildren() {
    const QRectF r = notchRect();
    const double now = ticker_.now();
    const double t = motion_->top.value(now);
    const int closed = static_cast<int>(geometry_.closedHeight);
    const QPainterPath shape = outline();
    header_->setGeometry(QRectF(r.left() + t, 0, std::max(0.0, r.width() - 2 * t), closed).toRect());
    if (banner_) {
        banner_->setGeometry(QRectF(r.left() + t + 12, closed, std::max(0.0, r.width() - 2 * t - 24),
                                    MessageBanner::height)
                                 .toRect());
        // The banner lies in the notch column: while the notch springs taller to make room for
        // it, only what the outline already holds shows.
        const QRegion inside =
            QRegion(shape.translated(-QPointF(banner_->pos())).toFillPolygon().toPolygon()) & banner_->rect();
        if (inside == QRegion(banner_->rect()))
            banner_->clearMask();
        else
            banner_->setMask(inside.isEmpty() ? QRegion(-1, -1, 1, 1) : inside); // empty would mean no mask
    }
    effectLayer_->setGeometry(rect());
    effectLayer_->raise();
    rings_->raise();
    if (pours_) {
        pours_->setGeometry(effectLayer_->rect());
        pours_->setAnchor({r.center().x(), r.bottom()});
        pours_->setCover(shape);
    }
    updateDrawnRegion();

    // The hit and hover shape is the whole notch rectangle, beside the curved corners too.
    const QRegion region(r.toAlignedRect());
    if (region != input_) {
        input_ = region;
        if (panel_)
            panel_->setInputRegion(region);
        emit inputRegionChanged(region);
        emit notchRectChanged(r);
    }
}

void NotchView::updateDrawnRegion() {
    // Only a panel that can't be see-through is cut to the drawing: the outline, and the glyphs
    // of running pours (which would otherwise fall where nothing shows).
    if (!panel_ || panel_->isComposited())
        return;
    const double ratio = panel_->devicePixelRatioF();
    const QPainterPath shape = outline().translated(mapTo(panel_, QPoint()));
    if (shape != drawnOutline_) {
        drawnOutline_ = shape;
        drawnOutlinePixels_ = NotchPanel::devicePixels(shape, ratio);
    }
    QRegion drawn = drawnOutlinePixels_;
    if (pours_ && !pours_->shape().isEmpty())
        drawn += pours_->shape().translated((QPointF(pours_->mapTo(panel_, QPoint())) * ratio).toPoint());
    panel_->setDrawnRegion(drawn);
}

} // namespace vm
