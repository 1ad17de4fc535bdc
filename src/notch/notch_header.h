#pragma once

// The band at the top of the notch, as tall as the closed notch. Closed, it shows two wings beside
// the cut-out: the partner's avatar on the left and, on the right, "away" with a moon, the
// partner's mood with its word, or a beating heart. Open, it shows the two names joined by a
// heart, a pill with the partner's status and the gear that lays the settings over the pages.
// Both rows exist at all times and cross-fade as the notch opens and closes.

#include "model/outbox.h"
#include "kit/animation.h"
#include "kit/fonts.h"
#include "kit/layer_cache.h"
#include "kit/painted_buttons.h"
#include "platform/clock.h"
#include "state/app_state.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace vm {

class FrameTicker;
class MinuteTicker;

// The partner's status as text, longest first; the first that fits is shown.
struct StatusPill {
    static constexpr double height = 22;
    static constexpr double padding = 10;

    // The long, medium and short lines of a status (the partner's name in lower case).
    static QStringList lines(const AppState::PartnerStatus& status, const QString& partnerName, Date now);
    static QFont font();
    // The pill's ideal width for a line.
    static double idealWidth(const QString& line);
    // The index of the first line that fits `width`; the last (short) one when none does.
    static int choose(const QStringList& lines, double width);
    // The widest the status slot may be beside a cut-out `notchWidth` wide.
    static double maxWidth(double notchWidth);
    // Draws the chosen line's pill with its right edge at `right`, vertically centred on `centreY`.
    static QRectF paint(QPainter& painter, const QStringList& lines, double width, double right, double centreY,
                        double opacity);
};

// The partner's round picture: the shared photo, or a pink disc with the name's initial.
struct PartnerAvatar {
    static void paint(QPainter& painter, const QRectF& rect, const QImage& photo, const QString& partnerName);
};

// To assistive technology the header is what it shows: closed, the partner's picture and the
// right wing; open, the names, the status and the gear (checked while the settings are open).
class NotchHeaderView : public QWidget, public PaintedButtons {
    Q_OBJECT

public:
    // What the closed row's right wing shows at a moment.
    struct RightWing {
        enum class Kind { away, mood, heart };
        Kind kind = Kind::heart;
        QString emoji;
        std::optional<QString> word; // lower case; only with mood words on
        friend bool operator==(const RightWing&, const RightWing&) = default;
    };
    static RightWing rightWing(const Outbox& partner, bool showsMoodWord, Date now);

    static constexpr double avatarSize = 20;
    static constexpr double namesMaxWidth = 160;
    static constexpr double gearSize = 28;
    static constexpr double rowPadding = 20;
    static constexpr double fadeLength = 0.2;

    NotchHeaderView(AppState& state, QSizeF notchSize, Clock& clock, FrameTicker& ticker, QWidget* parent = nullptr);
    ~NotchHeaderView() override;

    void setOpen(bool open);
    bool isOpen() const { return open_; }
    void setShowsSettings(bool shows);

    RightWing currentWing() const { return wing_; }
    // The status lines shown while open (empty: no status).
    QStringList statusLines() const { return status_; }
    // The status slot's opacity now: it fades in and out (ease-out 0.2 s) as a status comes and
    // goes and as the notch opens and closes.
    double statusOpacity() const;
    // A mood that was cleared (or gave way to "away" or the heart) shrinks away the way it came:
    // its scale and opacity now; none once it has gone.
    std::optional<double> leavingMoodScale() const;
    // Where the leaving mood is drawn now (none once it is too small to see), and where the wing
    // draws what it shows now: none while that waits for the leaving mood to shrink out of its
    // way (the two never overlap). The heart's rectangle is the largest its beat makes it.
    std::optional<QRectF> leavingMoodRect() const;
    std::optional<QRectF> wingRect() const;
    // The gear's rectangle in the header's coordinates (it takes clicks only while open).
    QRectF gearRect() const;
    // Where the closed row's heart sits, unscaled.
    QRectF heartBox() const;
    // The moment the header last evaluated its time-dependent content.
    Date evaluatedAt() const { return evaluatedAt_; }
    // When the heart's beat started (the ticker's time).
    double beatStart() const { return beatStart_; }

    // The painted elements, in reading order of each row.
    enum Element { gear, avatar, wing, names, status, elementCount };
    int paintedButtonCount() const override { return elementCount; }
    QRectF paintedButtonRect(int index) const override;
    QString paintedButtonName(int index) const override;
    bool paintedButtonShown(int index) const override;
    QAccessible::Role paintedButtonRole(int index) const override;
    bool paintedButtonCheckable() const override { return true; }
    bool paintedButtonChecked(int index) const override { return index == gear && showsSettings_; }
    void pressPaintedButton(int index) override {
        if (index == gear)
            emit gearClicked();
    }

signals:
    void gearClicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    // While open the gear takes the keyboard: Space or Return presses it.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    void evaluate();
    void animate();
    bool frame(double now);
    // Paints the closed row within dirty_, the rectangle of the paint under way.
    void paintClosed(QPainter& p, double now);
    void paintWing(QPainter& p, double now);
    // A mood's emoji and word, and where they stand at full size.
    struct MoodStack {
        QRectF rect;
        double emojiWidth = 0;
        FittedText word;
    };
    MoodStack moodStack(const RightWing& wing) const;
    QRectF wingReach() const;
    bool wingHeld() const;
    static QFont awayFont();
    static QString awayText();
    static double heartbeatPeak();
    void paintMood(QPainter& p, const RightWing& wing, double scale);
    void paintOpen(QPainter& p, double now);
    void paintOpenRow(QPainter& p);
    double namesEnd() const;
    void updateStatusSlot();

    AppState& state_;
    QSizeF notchSize_;
    Clock& clock_;
    FrameTicker& ticker_;
    MinuteTicker* minutes_;
    bool open_ = false;
    bool showsSettings_ = false;
    bool gearPressed_ = false;
    TweenValue openness_{0};
    SpringValue wingScale_{1};
    std::optional<RightWing> leavingMood_;
    double moodLeftAt_ = 0;
    TweenValue statusOpacity_{0};
    QStringList shownStatus_; // what the slot shows, kept while it fades out
    double beatStart_ = 0;
    Date evaluatedAt_;
    RightWing wing_;
    QStringList status_;
    LayerCache avatarLayer_, moodLayer_, openLayer_;
    QRect dirty_; // the rectangle the paint under way repaints
};

} // namespace vm
