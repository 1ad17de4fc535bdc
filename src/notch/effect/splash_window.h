#pragma once

// The full-screen splash: a frameless, translucent, click-through window over the notch's
// screen that never takes focus. It repaints only the boxes its glyphs move through.

#include "notch/effect/glyph_painter.h"

#include <QImage>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

namespace vm {

class EmojiEffect;
class FrameTicker;

class SplashWindow : public QWidget {
    Q_OBJECT

public:
    // The window for `screen` (global logical coordinates), hidden.
    SplashWindow(const QRectF& screen, EmojiEffect& effect, FrameTicker* ticker = nullptr);
    ~SplashWindow() override;

    // Makes the native window and its backing store while hidden, writing every page of it once,
    // so that the first show neither waits for the window to be made nor faults the memory in.
    // The store is written a band at a time, one band per turn of the event loop, so no turn
    // holds the main thread for long; showing the window meanwhile ends the preparation.
    void prepare();
    // The rows of the store prepare() has written so far (from the top), and whether that is all.
    int preparedRows() const { return preparedRows_; }
    bool isPrepared() const { return preparedRows_ >= height(); }
    // The bytes of the store that one turn of prepare() writes at most.
    static constexpr qsizetype prepareBandBytes = 1024 * 1024;

    // One frame at the effect's present time: schedules the repaint of what changed.
    // Returns whether anything is still to be drawn.
    bool frame();
    // The region the last frame asked to repaint (window coordinates).
    const QRegion& lastDamage() const { return lastDamage_; }
    // Paints every glyph at the effect's present time (the gallery and benchmarks use it).
    void paintGlyphs(QPainter& painter, const QRect& clip);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QRegion glyphRegion(double now) const;
    void prepareBand();

    EmojiEffect& effect_;
    FrameTicker& ticker_;
    GlyphCache cache_;
    QRegion drawn_;   // what the previous frame painted
    QRegion lastDamage_;
    int preparedRows_ = 0; // rows of the store prepare() has written, from the top
};

// The pours: every glyph starts at the anchor (the bottom centre of the drawn notch) and falls
// from there, behind the notch column: nothing is drawn inside the cover (the notch's outline),
// so the glyphs come out from under it. Takes no clicks, and is hidden while no pour runs.
//
// On a window that cannot be see-through (no compositing manager) the layer also says which
// pixels its glyphs cover (shape()), for the window to be cut to them: a glyph is drawn in its
// full colours and fades by dissolving (an ordered dither of its coverage), since an opaque
// window cannot blend with what lies below it.
class PourLayer : public QWidget {
    Q_OBJECT

public:
    PourLayer(EmojiEffect& effect, QWidget* parent, FrameTicker* ticker = nullptr);
    ~PourLayer() override;

    void setAnchor(QPointF anchor);
    QPointF anchor() const { return anchor_; }
    // The notch's outline (layer coordinates): the pours pass behind it.
    void setCover(const QPainterPath& cover);
    // Whether the window is opaque (no compositing manager): the layer keeps shape() up to date.
    void setOpaque(bool opaque);
    bool isOpaque() const { return opaque_; }
    // The pixels the glyphs cover now, in device pixels of the layer; empty while none run or
    // while the layer is not opaque.
    const QRegion& shape() const { return shape_; }
    bool frame();

signals:
    void shapeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void poursChanged();
    QRegion glyphRegion(double now) const;
    void paintGlyphs(QPainter& painter, const QRect& clip, double now);
    // Draws the glyphs into the dissolve buffer and derives shape() from it.
    void renderOpaque(const QRegion& now, const QRegion& before);
    void setShape(const QRegion& shape);

    EmojiEffect& effect_;
    FrameTicker& ticker_;
    QPointF anchor_;
    QPainterPath cover_;
    bool opaque_ = false;
    GlyphCache cache_;
    QRegion drawn_;
    QImage opaqueBuffer_; // the glyphs in full colour where they are shown, while pours run
    QRegion shape_;
};

} // namespace vm
