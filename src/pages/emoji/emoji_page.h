#pragma once

// The Emoji page: 14 keys that send an emoji to the partner, the emoji mode, a burst rising
// over the tapped key, the key sent last outlined until 3 s after the partner has seen it, and
// a status line of the newest emoji of either side (a button that sends the partner's back).

#include "kit/animation.h"
#include "notch/page.h"
#include "platform/clock.h"
#include "pages/emoji/emoji_model.h"

#include <QAbstractButton>
#include <QHash>
#include <QList>

#include <optional>

class QLabel;

namespace vm {

class FrameTicker;
class MinuteTicker;
class SmallSegmented;

// One glyph copy of a burst at `elapsed` seconds after the tap: its offset and opacity.
struct BurstMotion {
    double dx = 0;
    double dy = 0;
    double opacity = 0;
};

// Copy i (0, 1, 2) of a burst; at rest (invisible) before the tap and after it has played.
BurstMotion burstMotion(int copy, double elapsed);
// How long a whole burst plays.
double burstDuration();

// A key of the palette.
class EmojiKey : public QAbstractButton {
    Q_OBJECT

public:
    EmojiKey(const QString& emoji, FrameTicker& ticker, QWidget* parent);

    const QString& emoji() const { return emoji_; }
    bool isLastSent() const { return lastSent_; }
    void setLastSent(bool lastSent);

    static constexpr double height = 54;
    static constexpr double radius = 14;
    static constexpr double pressedScale = 0.9;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void pressChanged();

    QString emoji_;
    FrameTicker& ticker_;
    bool lastSent_ = false;
    SpringValue pressedness_; // 0 at rest, 1 pressed
};

// The status line: its pieces side by side, centred; clickable only when it sends back.
class EmojiStatusButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit EmojiStatusButton(QWidget* parent);

    const emoji::StatusLine& line() const { return line_; }
    void setLine(emoji::StatusLine line);
    // The line as one text (tests, accessibility).
    QString plainText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    emoji::StatusLine line_;
};

class EmojiPage : public NotchPage {
    Q_OBJECT

public:
    // Bursts animate on `ticker` (the shared one when none is given).
    explicit EmojiPage(PageContext context, QWidget* parent = nullptr, FrameTicker* ticker = nullptr);
    ~EmojiPage() override;

    // Sends one emoji with the stored mode; the key of that emoji (if any) bursts.
    void send(QString emoji);

    // View state, for tests and previews.
    const std::optional<QString>& lastSent() const { return lastSent_; }
    bool isClearing() const { return clearTimer_ != 0; }
    int taps(const QString& emoji) const { return taps_.value(emoji); }
    // When the emoji's burst last started (the ticker's time), none before its first tap.
    std::optional<double> burstStart(const QString& emoji) const;
    EmojiKey* key(const QString& emoji) const;
    EmojiStatusButton* statusLine() const { return status_; }
    SmallSegmented* modeControl() const { return modeControl_; }
    // Shows every burst as it is `elapsed` seconds after its start (previews).
    void freezeBursts(double elapsed);

    static constexpr double clearDelay = 3; // s after delivery

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    class BurstLayer;

    void layoutContent();
    void statusMaybeChanged();
    void startClearing();
    void cancelClearing();
    void refresh();

    FrameTicker& ticker_;
    std::optional<QString> lastSent_;
    Clock::TimerId clearTimer_ = 0;
    QHash<QString, int> taps_;
    DeliveryStatus lastStatus_;

    QLabel* title_;
    QLabel* hint_;
    SmallSegmented* modeControl_;
    QList<EmojiKey*> keys_;
    BurstLayer* bursts_;
    EmojiStatusButton* status_;
    MinuteTicker* minutes_;
};

} // namespace vm
