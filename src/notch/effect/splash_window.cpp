#include "notch/effect/splash_window.h"

#include "notch/effect/emoji_effect.h"
#include "kit/tickers.h"

#include <QBackingStore>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace vm {

SplashWindow::SplashWindow(const QRectF& screen, EmojiEffect& effect, FrameTicker* ticker)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                  Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                  Qt::NoDropShadowWindowHint),
      effect_(effect), ticker_(ticker ? *ticker : FrameTicker::shared()) {
    setObjectName(QStringLiteral("splash"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Velmarin splash"));
    setGeometry(screen.toAlignedRect());
    connect(&effect_.glyphs(), &Splash::glyphsChanged, this, [this] {
        if (isVisible() && !ticker_.isRunning(this))
            ticker_.run(this, [this](double) { return frame(); });
    });
}

SplashWindow::~SplashWindow() { ticker_.stop(this); }

void SplashWindow::prepare() {
    winId(); // the native window, not mapped
    QBackingStore* store = backingStore();
    if (!store || isVisible())
        return;
    store->resize(size());
    preparedRows_ = 0;
    prepareBand();
}

void SplashWindow::prepareBand() {
    QBackingStore* store = backingStore();
    // Shown (its first paint writes what is left) or resized meanwhile: nothing more to do.
    if (!store || isVisible() || store->size() != size() || isPrepared())
        return;
    // A see-through backing store is cleared where painting begins: a band of it here, the
    // next band in the next turn (a full screen's first writing faults in megabytes).
    const qsizetype rowBytes =
        qsizetype(std::ceil(width() * devicePixelRatioF())) * qsizetype(std::ceil(devicePixelRatioF())) * 4;
    const int rows = int(std::max<qsizetype>(1, prepareBandBytes / std::max<qsizetype>(1, rowBytes)));
    const QRect band(0, preparedRows_, width(), std::min(rows, height() - preparedRows_));
    store->beginPaint(QRegion(band));
    store->endPaint();
    preparedRows_ = band.bottom() + 1;
    if (!isPrepared())
        QTimer::singleShot(0, this, &SplashWindow::prepareBand);
}

QRegion SplashWindow::glyphRegion(double now) const {
    QRegion region;
    for (const Splash::Glyph& g : effect_.glyphs().glyphs()) {
        const QRectF box = glyphBox(g.floater, g.floater.start, now - g.shownAt);
        if (!box.isEmpty())
            region += box.toAlignedRect();
    }
    return region;
}

bool SplashWindow::frame() {
    const QRegion now = glyphRegion(effect_.now());
    // Repaint where glyphs were (to erase) and where they are now; never the whole screen.
    lastDamage_ = now + drawn_;
    drawn_ = now;
    if (!lastDamage_.isEmpty())
        update(lastDamage_);
    return !effect_.glyphs().glyphs().isEmpty();
}

void SplashWindow::paintGlyphs(QPainter& p, const QRect& clip) {
    const double now = effect_.now();
    for (const Splash::Glyph& g : effect_.glyphs().glyphs()) {
        const QRectF box = glyphBox(g.floater, g.floater.start, now - g.shownAt);
        if (box.isEmpty() || !box.intersects(clip))
            continue;
        paintGlyph(p, cache_, g.floater, g.floater.start, now - g.shownAt);
    }
}

void SplashWindow::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : event->region())
        p.fillRect(r, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paintGlyphs(p, event->rect());
}

void SplashWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ticker_.run(this, [this](double) { return frame(); });
}

void SplashWindow::hideEvent(QHideEvent* event) {
    ticker_.stop(this);
    drawn_ = QRegion(); // the next show repaints the whole window anyway
    QWidget::hideEvent(event);
}

PourLayer::PourLayer(EmojiEffect& effect, QWidget* parent, FrameTicker* ticker)
    : QWidget(parent), effect_(effect), ticker_(ticker ? *ticker : FrameTicker::shared()) {
    setObjectName(QStringLiteral("pours"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&effect_, &EmojiEffect::poursChanged, this, &PourLayer::poursChanged);
    poursChanged();
}

PourLayer::~PourLayer() { ticker_.stop(this); }

void PourLayer::setAnchor(QPointF anchor) {
    if (anchor == anchor_)
        return;
    anchor_ = anchor;
    update();
}

void PourLayer::setCover(const QPainterPath& cover) {
    if (cover == cover_)
        return;
    cover_ = cover;
    if (!drawn_.isEmpty())
        update(drawn_);
}

void PourLayer::setOpaque(bool opaque) {
    if (opaque == opaque_)
        return;
    opaque_ = opaque;
    opaqueBuffer_ = QImage();
    setShape({});
    update();
}

void PourLayer::setShape(const QRegion& shape) {
    if (shape == shape_)
        return;
    shape_ = shape;
    emit shapeChanged();
}

void PourLayer::poursChanged() {
    if (effect_.pours().isEmpty())
        return;
    // Hidden while idle (see frame()); showing it again comes back here from showEvent.
    if (isHidden()) {
        show();
        return;
    }
    if (isVisible() && !ticker_.isRunning(this))
        ticker_.run(this, [this](double) { return frame(); });
}

QRegion PourLayer::glyphRegion(double now) const {
    QRegion region;
    for (const EmojiEffect::Pour& pour : effect_.pours())
        for (const Floater& f : pour.floaters) {
            const QRectF box = glyphBox(f, anchor_, now - pour.startedAt);
            if (!box.isEmpty())
                region += box.toAlignedRect();
        }
    return region;
}

bool PourLayer::frame() {
    const QRegion now = glyphRegion(effect_.now());
    const QRegion damage = now + drawn_;
    if (opaque_)
        renderOpaque(now, drawn_);
    drawn_ = now;
    if (!damage.isEmpty())
        update(damage);
    const bool running = !effect_.pours().isEmpty() || !drawn_.isEmpty();
    if (!running) {
        if (opaque_) {
            opaqueBuffer_ = QImage();
            setShape({});
        }
        // With nothing to draw the layer hides, so that the notch's own repaints (the heart's
        // beat under it) no longer reach it. What it drew is erased by the repaint asked above.
        hide();
    }
    return running;
}

void PourLayer::paintGlyphs(QPainter& p, const QRect& clip, double now) {
    for (const EmojiEffect::Pour& pour : effect_.pours())
        for (const Floater& f : pour.floaters) {
            const QRectF box = glyphBox(f, anchor_, now - pour.startedAt);
            if (!box.isEmpty() && box.intersects(clip))
                paintGlyph(p, cache_, f, anchor_, now - pour.startedAt);
        }
}

namespace {

// The 4 × 4 ordered-dither thresholds: a pixel of coverage a shows when a exceeds its cell's.
constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
int threshold(int x, int y) { return (bayer[y & 3][x & 3] * 255 + 127) / 16; }

} // namespace

void PourLayer::renderOpaque(const QRegion& now, const QRegion& before) {
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (opaqueBuffer_.size() != pixels) {
        opaqueBuffer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        opaqueBuffer_.setDevicePixelRatio(ratio);
        opaqueBuffer_.fill(Qt::transparent);
    }
    {
        QPainter p(&opaqueBuffer_);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : now + before)
            p.fillRect(r, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setClipRegion(now);
        paintGlyphs(p, now.boundingRect(), effect_.now());
    }
    // Each pixel a glyph covers shows by the dither of its coverage, in the glyph's own colour
    // (unblended: there is nothing below to blend with). The region's rectangles don't overlap,
    // so every pixel is turned opaque once.
    const QRect bounds(QPoint(), pixels);
    QRegion shape;
    for (const QRect& logical : now) {
        const QRect box = QRect(QPoint(qFloor(logical.left() * ratio), qFloor(logical.top() * ratio)),
                                QPoint(qCeil((logical.right() + 1) * ratio) - 1, qCeil((logical.bottom() + 1) * ratio) - 1))
                              .intersected(bounds);
        QList<QRect> rows;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(opaqueBuffer_.scanLine(y));
            int start = -1;
            for (int x = box.left(); x <= box.right() + 1; ++x) {
                const bool shown = x <= box.right() && qAlpha(line[x]) > threshold(x, y);
                if (shown && start < 0)
                    start = x;
                if (!shown && start >= 0) {
                    rows << QRect(start, y, x - start, 1);
                    start = -1;
                }
                if (x <= box.right())
                    line[x] = qUnpremultiply(line[x]) | 0xff000000u;
            }
        }
        QRegion part;
        part.setRects(rows.constData(), static_cast<int>(rows.size()));
        shape += part;
    }
    // What lies under the notch never shows: the notch is drawn there.
    if (!cover_.isEmpty() && !shape.isEmpty())
        shape -= QRegion(cover_.toFillPolygon(QTransform::fromScale(ratio, ratio)).toPolygon(), cover_.fillRule());
    setShape(shape);
}

void PourLayer::paintEvent(QPaintEvent* event) {
    // The layer lies over the whole notch: with nothing pouring, a repaint of anything below (a
    // pet's tail, each frame) need not begin a painter here nor build the clip.
    if (opaque_ ? opaqueBuffer_.isNull() : effect_.pours().isEmpty())
        return;
    QPainter p(this);
    if (!cover_.isEmpty()) {
        // Behind the notch column: nothing inside its outline.
        QPainterPath outside;
        outside.addRect(rect());
        p.setClipPath(outside.subtracted(cover_));
    }
    if (opaque_) {
        if (!opaqueBuffer_.isNull())
            for (const QRect& r : event->region())
                p.drawImage(r, opaqueBuffer_, QRectF(QPointF(r.topLeft()) * opaqueBuffer_.devicePixelRatio(),
                                                     QSizeF(r.size()) * opaqueBuffer_.devicePixelRatio()));
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paintGlyphs(p, event->rect(), effect_.now());
}

void PourLayer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    poursChanged();
}

void PourLayer::hideEvent(QHideEvent* event) {
    ticker_.stop(this);
    QWidget::hideEvent(event);
}

} // namespace vm
