#pragma once

// Drives a view's frames on the frame ticker only while the view can be seen: its page is the
// shown tab and the view itself is visible. Hiding the page, switching tabs or opening the
// settings stops the ticker at once, so a hidden pet costs nothing. Between frames that show a
// change the animation rests on the ticker, so a scene whose motion is slow takes few frames.

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace vm {

class FrameTicker;
class NotchPage;

class ShownAnimation : public QObject {
    Q_OBJECT
public:
    // `frame` runs on the display frames while running: it repaints what changed and returns the
    // ticker time it next wants a frame at (its argument, or earlier, for every frame).
    using Frame = std::function<double(double now)>;
    ShownAnimation(QWidget* view, NotchPage* page, FrameTicker& ticker, Frame frame);

    bool isRunning() const;
    // Gives frames again from the next one, ending a rest (the scene changed from outside).
    void wake();
    // Frames delivered so far (tests count them).
    int frames() const { return frames_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void start();

    QWidget* view_;
    QPointer<NotchPage> page_;
    FrameTicker& ticker_;
    Frame frame_;
    int frames_ = 0;
};

} // namespace vm
