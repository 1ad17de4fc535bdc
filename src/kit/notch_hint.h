#pragma once

#include "kit/animation.h"
#include "kit/control_colors.h"
#include "platform/clock.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace vm {

class FrameTicker;
class HintLayer;

// A hover tip: its text, the widget it belongs to (whose bounds the layer resolves), whether it
// goes under the widget (else over it), and whether it starts at the widget's left edge (else
// it is centred on it).
struct Hint {
    QString text;
    QPointer<QWidget> anchor;
    bool below = false;
    bool leading = false;

    friend bool operator==(const Hint& a, const Hint& b) {
        return a.text == b.text && a.anchor == b.anchor && a.below == b.below && a.leading == b.leading;
    }
};

// How the tips of many marked widgets combine into the one the layer draws: in widget-tree
// order, a later tip wins unless it is none.
struct HintKey {
    static std::optional<Hint> combine(const std::optional<Hint>& earlier, const std::optional<Hint>& later) {
        return later ? later : earlier;
    }
    // The layer laid over `widget` or over one of its ancestors; null when there is none.
    static HintLayer* layerFor(const QWidget* widget);
};

// Marks a widget with a hover tip: after the pointer has rested on it for 0.55 s the tip is
// reported to the HintLayer above it; leaving withdraws it at once. Owned by the widget.
class NotchHint : public QObject {
    Q_OBJECT
public:
    NotchHint(QWidget* target, QString text, bool below, bool leading, Clock& clock = Clock::system());
    ~NotchHint() override;

    static constexpr double delay = 0.55;

    bool isShown() const { return shown_; }
    std::optional<Hint> hint() const;
    void setText(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hoverChanged(bool inside);
    void setShown(bool shown);
    void publish();

    QPointer<QWidget> target_;
    QString text_;
    bool below_, leading_;
    Clock& clock_;
    bool shown_ = false;
    Clock::TimerId wait_ = 0;
    QPointer<HintLayer> reportedTo_;
};

// Where a tip's bubble goes in an overlay of `overlay` size: its centre and the width the
// placement assumed (estimated from the text's length so the bubble never needs measuring).
struct HintPlacement {
    QPointF centre;
    double estimatedWidth = 0;
};

// The one overlay that draws the tip of the marked widgets below it: a transparent child laid
// over its host widget, always on top, that never takes the pointer.
class HintLayer : public QWidget {
    Q_OBJECT
public:
    explicit HintLayer(QWidget* host, const ControlColors& colors = ControlColors::palette(),
                       FrameTicker* ticker = nullptr);
    ~HintLayer() override;

    // The combined tip now shown (none when nothing is hovered long enough).
    std::optional<Hint> hint() const { return hint_; }
    // A marked widget's tip changed; `hint` none withdraws it.
    void report(QObject* source, const std::optional<Hint>& hint);

    static HintPlacement placement(const QRectF& anchor, const QSizeF& overlay, const QString& text, bool below,
                                   bool leading);
    // The bubble's rectangle for a placement (its ideal size, centred there).
    static QRectF bubbleRect(const HintPlacement& placement, const QString& text);

signals:
    void hintChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Report {
        QPointer<QObject> source;
        Hint hint;
    };
    struct Bubble {
        Hint hint;
        TweenValue opacity;
    };
    void recombine();
    void animate();

    ControlColors colors_;
    FrameTicker& ticker_;
    QList<Report> reports_;
    std::optional<Hint> hint_;
    QList<Bubble> bubbles_;
};

} // namespace vm
