#pragma once

// The full-screen splash: a frameless, translucent, click-through window over the notch's
// screen that never takes focus. It repaints only the boxes its glyphs move through.

#include "notch/effect/glyph_painter.h"

#include <QRegion>
#include <QWidget>

namespace vm {

class EmojiEffect;
class FrameTicker;

class SplashWindow : public QWidget {
    Q_OBJECT

public:
    // Makes the window for `screen` (global logical coordinates) and shows it.
    static SplashWindow* open(const QRectF& screen, EmojiEffect& effect, FrameTicker* ticker = nullptr);

    SplashWindow(const QRectF& screen, EmojiEffect& effect, FrameTicker* ticker = nullptr);
    ~SplashWindow() override;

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

    EmojiEffect& effect_;
    FrameTicker& ticker_;
    GlyphCache cache_;
    QRegion drawn_;   // what the previous frame painted
    QRegion lastDamage_;
};

// The pours, drawn over the notch: every glyph starts at the anchor (the bottom centre of the
// closed notch) and falls from there. Takes no clicks.
class PourLayer : public QWidget {
    Q_OBJECT

public:
    PourLayer(EmojiEffect& effect, QWidget* parent, FrameTicker* ticker = nullptr);
    ~PourLayer() override;

    void setAnchor(QPointF anchor);
    QPointF anchor() const { return anchor_; }
    bool frame();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void poursChanged();
    QRegion glyphRegion(double now) const;

    EmojiEffect& effect_;
    FrameTicker& ticker_;
    QPointF anchor_;
    GlyphCache cache_;
    QRegion drawn_;
};

} // namespace vm
