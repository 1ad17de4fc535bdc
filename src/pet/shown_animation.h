#pragma once

// Drives a view's frames on the frame ticker only while the view can be seen: its page is the
// shown tab and the view itself is visible. Hiding the page, switching tabs or opening the
// settings stops the ticker at once, so a hidden pet costs nothing.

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
    // `frame` runs once per display frame while running (it usually calls view->update()).
    ShownAnimation(QWidget* view, NotchPage* page, FrameTicker& ticker, std::function<void()> frame);

    bool isRunning() const;
    // Frames delivered so far (tests count them).
    int frames() const { return frames_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QWidget* view_;
    QPointer<NotchPage> page_;
    FrameTicker& ticker_;
    std::function<void()> frame_;
    int frames_ = 0;
};

} // namespace vm
