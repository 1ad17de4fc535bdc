#pragma once

// The story column: one slide at a time (its animated scene in a frosted card, a title and a
// message over the slide's tint), paged by a horizontal drag, the arrow keys and by itself after
// the slide's delay. The slide index belongs to the window, which tints its step column with it.

#include "onboarding/scenes/scene_painter.h"
#include "onboarding/story/slides.h"
#include "model/constants.h"
#include "platform/clock.h"

#include <QImage>
#include <QPointF>
#include <QRegion>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

namespace vm {

class FrameTicker;

// A slide's parts that never move (tint, card, texts), kept as one opaque picture at the
// density painted into.
class SlideBackground {
public:
    // Draws the slide's background into `rect`, from the kept picture (made again when the
    // slide, the size or the density changed); with `only` (painter coordinates, `rect` on
    // whole device pixels), just that much of it, copied pixel for pixel.
    void draw(QPainter& painter, const QRectF& rect, Slide slide, const QRegion* only = nullptr);
    // Forgets the picture (its texts were translated again).
    void clear() { image_ = QImage(); }

private:
    QImage image_;
    Slide slide_ = Slide::love;
};

// Paints one slide into `rect` (the story column) for the frame at `t`; with `background`, the
// parts that never move are drawn from it; with `only` (painter coordinates, `rect` on whole
// device pixels), a repaint of that much: what lies wholly outside it is left out.
void paintSlide(QPainter& painter, const QRectF& rect, Slide slide, double t, double sceneStart,
                const CharacterPictures& pictures, SlideBackground* background = nullptr,
                const QRegion* only = nullptr);

// The union of `boxes` as at most `most` rectangles: touching ones merged, then the nearest
// neighbours. Painted through a clip of many boxes (and put to the X server box by box), a frame
// cost more than through a few larger ones, on the onboarding window measured both ways.
QRegion mergedRegion(std::vector<QRect> boxes, int most = 2);

class OnboardingStory : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 340;
    static constexpr double dragMinimum = 20; // a shorter movement is no drag
    static constexpr double dragThreshold = 30; // beyond this a drag pages
    static constexpr Spring pageSpring{0.9, 1.0, 0};

    explicit OnboardingStory(Clock& clock = Clock::system(), FrameTicker* ticker = nullptr,
                             QWidget* parent = nullptr);
    ~OnboardingStory() override;

    int index() const { return index_; }
    Slide slide() const { return slideAt(index_); }
    // Whether the last page change went forward (the direction of the push).
    bool forward() const { return forward_; }
    // When the slide on screen appeared (its scene's start), seconds since 2001.
    double sceneStart() const { return sceneStart_; }
    // The push in progress, 0 … 1 (1 when none).
    double transitionProgress() const;

    // Makes slide `target` current (one below 0 or above 5 wraps), pushing in from the right when
    // it is not before the current one.
    void page(int target);
    // Sets the index from outside without a transition.
    void setIndex(int index);

    void setCharacterPictures(CharacterPictures pictures) { pictures_ = std::move(pictures); }
    // Whether the auto-advance countdown runs (only while the story is on screen).
    bool isCountingDown() const { return timer_ != 0; }
    bool isAnimating() const;

    QSize sizeHint() const override { return {columnWidth, 480}; }

signals:
    void indexChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void describe();
    void arm();
    void disarm();
    void startFrames();
    // One frame of the ticker at ticker time `at`.
    void frame(double at);
    // Repaints `region` for this frame (widget coordinates).
    void paintFrame(const QRegion& region);
    SceneLook lookAt(double t) const;
    // A scene area in the widget's coordinates (within the card).
    QRect sceneToWidget(const QRectF& area) const;
    double now() const { return clock_.now().seconds; }

    Clock& clock_;
    FrameTicker& ticker_;
    CharacterPictures pictures_ = appCharacterPictures();
    int index_ = 0;
    bool forward_ = true;
    double sceneStart_ = 0;
    // The slide being pushed out, with its scene's start.
    std::optional<int> outgoing_;
    double outgoingStart_ = 0;
    double transitionStart_ = 0; // Clock uptime
    std::optional<QPointF> pressAt_;
    Clock::TimerId timer_ = 0;
    std::map<int, SlideBackground> backgrounds_; // by slide index: the shown one and the one leaving
    // What the scene on screen shows, part by part (none while pushing or before the first paint).
    std::optional<SceneLook> shown_;
    // The look the last frame computed, at its time: the paint it asked for draws that moment
    // and takes the look from here instead of computing it again.
    struct Pending {
        double t;
        SceneLook look;
    };
    std::optional<Pending> pending_;
    // The last frame (ticker time) and which parts (bits by index) it found changed.
    struct Changed {
        double at = 0;
        quint32 parts = 0;
    };
    Changed lastChanged_;
};

} // namespace vm
