/*
 * Scrolls one line of text by working out its position afresh from the time since a start date,
 * and times its end separately from the drawing. While the widget is shown, the ticker asks for a
 * repaint each frame, and paintEvent() reads the clock and hands the elapsed seconds to paintAt().
 * The end comes from a clock timer, so it does not depend on frames being painted. That timer
 * needs two widths: measure() supplies the text's and setSettledWidth() the banner's, and
 * armFinish() waits until both are positive.
 */
#include "notch/message_banner.h"

#include "model/constants.h"
#include "model/whisper.h"
#include "kit/fonts.h"
#include "kit/perf_monitor.h"
#include "kit/tickers.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vm {

namespace {

QFont nameFont() { return notchFont(12, QFont::DemiBold); }
QFont textFont() { return notchFont(12, QFont::Medium); }

// The whisper's run: two spaces and the text with its hearts normalised; a format of its own so a
// language can place the gap differently.
QString textRun(const Message& message) {
    return QCoreApplication::translate("MessageBanner", "  %1").arg(normalizeHearts(message.text));
}

} // namespace

double MessageBanner::bannerX(double elapsed, double width, double textWidth) {
    // At least 1, so that fmod never divides by zero when both widths are 0.
    const double cycle = std::max(1.0, width + textWidth);
    const double distance = elapsed * speed;
    // With width 200 and text 100 the cycle is 300: after 5 s the distance is 200 and x is 0,
    // after 7.5 s it is 300 and x is back at 200. Adding the cycle before the second fmod keeps
    // the result in range for a negative elapsed time, a start still to come.
    return width - std::fmod(std::fmod(distance, cycle) + cycle, cycle);
}

double MessageBanner::finishDelay(double elapsed, double width, double textWidth) {
    // Width 200 and text 100 make a pass of 7.5 s and a run of 22.5 s; 10 s in, 12.5 s remain. A
    // banner built after its run is over gets 0.
    return std::max(0.0, passes * passLength(width, textWidth) - elapsed);
}

MessageBanner::MessageBanner(Message message, QString senderName, Date start, Clock& clock, FrameTicker& ticker,
                             PerfMonitor* perf, QWidget* parent)
    : QWidget(parent), message_(std::move(message)), senderName_(std::move(senderName)), start_(start),
      clock_(clock), ticker_(ticker), perf_(perf) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The settled width is still 0 here, so this only records the text's width; the wait is armed
    // once setSettledWidth() gives a positive one.
    measure();
    exposePaintedButtons(this);
}

QString MessageBanner::paintedButtonName(int) const {
    return senderName_.toLower() + textRun(message_);
}

MessageBanner::~MessageBanner() {
    if (finishTimer_)
        clock_.cancel(finishTimer_);
}

void MessageBanner::measure() {
    // The partner's text is drawn as plain text with drawText, never as markup.
    const double width = QFontMetricsF(nameFont()).horizontalAdvance(senderName_.toLower()) +
                         QFontMetricsF(textFont()).horizontalAdvance(textRun(message_));
    if (width != textWidth_) {
        textWidth_ = width;
        armFinish();
    }
}

void MessageBanner::setSettledWidth(double width) {
    if (width == settledWidth_)
        return;
    settledWidth_ = width;
    armFinish();
}

void MessageBanner::armFinish() {
    if (done_ || textWidth_ <= 0 || settledWidth_ <= 0)
        return;
    // A settled width that drops to 0 and returns to its old value finds the same pair here and
    // keeps the running timer.
    if (armedFor_[0] == textWidth_ && armedFor_[1] == settledWidth_)
        return;
    armedFor_[0] = textWidth_;
    armedFor_[1] = settledWidth_;
    // The old wait must go before a new one is scheduled, or finished() could come twice.
    if (finishTimer_)
        clock_.cancel(finishTimer_);
    finishTimer_ = 0;
    const double pass = passLength(settledWidth_, textWidth_);
    if (perf_)
        perf_->begin(QStringLiteral("banner scroll"), pass);
    if (message_.mode != BannerMode::three)
        return;
    const double wait = finishDelay(clock_.now().since(start_), settledWidth_, textWidth_);
    // The timer dies with the banner (the destructor cancels it), so a banner taken away never
    // reports.
    finishTimer_ = clock_.schedule(wait, Clock::Kind::Continuous, [this] {
        // Both fields are set before the signal: a slot sees no pending wait, and done_ keeps
        // later width changes from arming another.
        finishTimer_ = 0;
        done_ = true;
        emit finished();
    });
}

void MessageBanner::showEvent(QShowEvent*) {
    ticker_.run(this, [this](double) {
        update();
        return true;
    });
}

void MessageBanner::hideEvent(QHideEvent*) {
    ticker_.stop(this);
}

void MessageBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintAt(p, QRectF(rect()), clock_.now().since(start_));
}

void MessageBanner::paintAt(QPainter& p, const QRectF& rect, double elapsed) const {
    p.save();
    p.setClipRect(rect);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double x = rect.left() + bannerX(elapsed, rect.width(), textWidth_);
    const QFont nf = nameFont(), tf = textFont();
    const QFontMetricsF nm(nf), tm(tf);
    // Centres the name's line box: ascent 12 and descent 3 put the baseline 4.5 below the middle.
    // Both runs share this baseline.
    const double baseline = rect.center().y() + (nm.ascent() - nm.descent()) / 2;
    const QString name = senderName_.toLower();
    p.setFont(nf);
    p.setPen(Palette::pink());
    p.drawText(QPointF(x, baseline), name);
    p.setFont(tf);
    p.setPen(Qt::white);
    p.drawText(QPointF(x + nm.horizontalAdvance(name), baseline), textRun(message_));
    // The edge fades: the banner lies on the black notch, so fading the text out is painting the
    // notch's black over it, clear 18 points in.
    const double fade = std::min(fadeWidth, rect.width() / 2);
    // The fade is capped at half the width, so in a banner narrower than 36 points the two fades
    // meet in the middle and do not overlap.
    QLinearGradient left(rect.left(), 0, rect.left() + fade, 0);
    left.setColorAt(0, Qt::black);
    left.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(rect.left(), rect.top(), fade, rect.height()), left);
    QLinearGradient right(rect.right() - fade, 0, rect.right(), 0);
    right.setColorAt(0, QColor(0, 0, 0, 0));
    right.setColorAt(1, Qt::black);
    p.fillRect(QRectF(rect.right() - fade, rect.top(), fade, rect.height()), right);
    p.restore();
}

} // namespace vm
