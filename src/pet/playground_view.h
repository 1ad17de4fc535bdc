#pragma once

#include "pet/playground.h"

#include "kit/painted_buttons.h"

#include <QTimeZone>
#include <QWidget>

#include <limits>
#include <optional>

namespace vm {

class Clock;
class FrameTicker;
class NotchPage;
class ShownAnimation;

// The playground square of the pet home: 240 × 240 with rounded corners, animated while its page
// is on screen. While the pet idles a frame comes only when the scene looks different (the pet
// moved by a device pixel or blinked, a cloud drifted by one) and repaints only what moves.
//
// To assistive technology it is one picture, named by what it means (set by its owner).
class PlaygroundView : public QWidget, public PaintedButtons {
    Q_OBJECT
public:
    PlaygroundView(NotchPage* page, FrameTicker& ticker, QWidget* parent = nullptr);

    void setMeaning(const QString& meaning);
    int paintedButtonCount() const override { return 1; }
    QRectF paintedButtonRect(int) const override { return QRectF(rect()); }
    QString paintedButtonName(int) const override { return meaning_; }
    QAccessible::Role paintedButtonRole(int) const override { return QAccessible::Graphic; }
    void pressPaintedButton(int) override {}

    void setPet(const Pet& pet);
    void setReaction(PetReaction reaction, int tricks);

    // The frame for the page clock's present.
    std::optional<PlaygroundFrame> currentFrame() const;
    const ShownAnimation& animation() const { return *animation_; }
    const PlaygroundPainter& painter() const { return painter_; }

    // The frame last painted in full (what the screen shows, but for the tail).
    const std::optional<PlaygroundFrame>& shownFrame() const { return shown_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // One display frame at ticker time `now`: repaints what changed, returns when to come again.
    double frame(double now);

    Clock& clock_;
    std::optional<PlaygroundFrame> shown_;
    // The frame the last tick computed: the repaint it asked for draws it, not a frame of its own.
    std::optional<PlaygroundFrame> pending_;
    // Where the tail of `f` lay at scene time `from` and where it lies now.
    static QRect tailSwept(const PlaygroundFrame& f, double from);

    double tailShownAt_ = 0; // the scene time of the tail on screen, when repainted on its own
    // Before scene time `sceneSame_` the scene but for the tail looks as the frame of time
    // `sceneFrom_` (the one on screen, once painted).
    double sceneFrom_ = 0, sceneSame_ = -std::numeric_limits<double>::infinity();
    bool tailAlone_ = false; // the repaint asked for is the tail's alone
    // The local zone the scene is computed in.
    const QTimeZone& zone() const;

    QColor backdrop_; // opaque, or none: the scene is clear at its corners
    mutable std::optional<QTimeZone> zone_;
    mutable qint64 zoneSecond_ = 0;
    std::optional<Pet> pet_;
    std::optional<PetReaction> reaction_;
    int tricks_ = 0;
    PlaygroundPainter painter_;
    ShownAnimation* animation_;
    QString meaning_;
};

} // namespace vm
