#pragma once

// The partner's whisper running across the closed notch like a ticker: the partner's name and the
// text on one line enter at the banner's right edge, move left at 40 points per second, leave past
// the left edge and come round again. A "three" whisper runs three passes and then reports that it
// is done; an "untilOpened" one runs until the notch takes it away. Both ends fade over 18 points.
//
// The banner keeps nothing but its text's measured width: its position at any moment follows from
// the start date, so a banner rebuilt after a relaunch or a screen change continues where it was.

#include "model/outbox.h"
#include "kit/painted_buttons.h"
#include "platform/clock.h"

#include <QWidget>

#include <functional>

namespace vm {

class FrameTicker;
class PerfMonitor;

// To assistive technology the banner is one text: the name and the whisper, as plain text.
class MessageBanner : public QWidget, public PaintedButtons {
    Q_OBJECT

public:
    static constexpr double speed = 40;     // points per second
    static constexpr double fadeWidth = 18;
    static constexpr int passes = 3;        // of a "three" whisper
    static constexpr double height = 20;

    // The text's left edge, from the banner's left edge, `elapsed` seconds after the start in a
    // banner `width` wide.
    static double bannerX(double elapsed, double width, double textWidth);
    // One pass: in from the right edge, out past the left one.
    static double passLength(double width, double textWidth) { return (width + textWidth) / speed; }
    // How long a "three" banner still runs `elapsed` seconds after its start (never negative).
    static double finishDelay(double elapsed, double width, double textWidth);

    MessageBanner(Message message, QString senderName, Date start, Clock& clock, FrameTicker& ticker,
                  PerfMonitor* perf, QWidget* parent = nullptr);
    ~MessageBanner() override;

    const Message& message() const { return message_; }
    Date start() const { return start_; }
    double textWidth() const { return textWidth_; }
    // The width the banner settles at. The finish wait is keyed on it and on the text's width,
    // while the position uses the live width: a notch that widens mid-banner (the partner's
    // mood) moves the text but still ends the third pass at a pass boundary.
    void setSettledWidth(double width);
    double settledWidth() const { return settledWidth_; }
    // Whether a finish wait is armed.
    bool isFinishPending() const { return finishTimer_ != 0; }

    // Draws the banner as it is `elapsed` seconds after its start into `painter` over `rect`.
    void paintAt(QPainter& painter, const QRectF& rect, double elapsed) const;

    int paintedButtonCount() const override { return 1; }
    QRectF paintedButtonRect(int) const override { return QRectF(rect()); }
    QString paintedButtonName(int) const override;
    QAccessible::Role paintedButtonRole(int) const override { return QAccessible::StaticText; }
    void pressPaintedButton(int) override {}

signals:
    // A "three" banner has run its passes (once).
    void finished();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void measure();
    void armFinish();

    Message message_;
    QString senderName_;
    Date start_;
    Clock& clock_;
    FrameTicker& ticker_;
    PerfMonitor* perf_;
    double textWidth_ = 0;
    double settledWidth_ = 0;
    double armedFor_[2] = {-1, -1}; // text width and settled width the finish wait was armed for
    Clock::TimerId finishTimer_ = 0;
    bool done_ = false;
};

} // namespace vm
