#pragma once

#include "pet/playground.h"

#include <QWidget>

#include <optional>

namespace vm {

class Clock;
class FrameTicker;
class NotchPage;
class ShownAnimation;

// The playground square of the pet home: 240 × 240, clipped to a rounded rectangle, redrawn on
// every display frame while its page is on screen.
class PlaygroundView : public QWidget {
    Q_OBJECT
public:
    PlaygroundView(NotchPage* page, FrameTicker& ticker, QWidget* parent = nullptr);

    void setPet(const Pet& pet) { pet_ = pet; }
    void setReaction(PetReaction reaction, int tricks);

    // The frame for the page clock's present.
    std::optional<PlaygroundFrame> currentFrame() const;
    const ShownAnimation& animation() const { return *animation_; }
    const PlaygroundPainter& painter() const { return painter_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Clock& clock_;
    std::optional<Pet> pet_;
    std::optional<PetReaction> reaction_;
    int tricks_ = 0;
    PlaygroundPainter painter_;
    ShownAnimation* animation_;
};

} // namespace vm
