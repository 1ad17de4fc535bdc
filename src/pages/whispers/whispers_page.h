#pragma once

// The Whispers page: the thread of both sides' whispers (newest at the bottom), a field to write
// one, the scroll mode, the heart that sends, and a status line with the rules, the word counter
// or the delivery of the last whisper sent from here. The field's focus is the notch's editing
// flag, which keeps the notch open while the user types.

#include "model/whisper.h"
#include "kit/animation.h"
#include "kit/painted_buttons.h"
#include "kit/transitions.h"
#include "notch/page.h"
#include "platform/clock.h"

#include <QAbstractButton>
#include <QHash>
#include <QList>
#include <QWidget>

class QLineEdit;

namespace vm {

class FrameTicker;
namespace sendpages {
class PeriodicDate;
}

// The thread, drawn row by row and anchored at the bottom: it opens on the newest whisper, and a
// new last whisper is reached by a spring from where the rows stood (nothing jumps); the wheel
// scrolls it, without scroll bars. To assistive technology it is a list whose rows say who wrote
// what, and when, oldest first.
class WhisperThread : public QWidget, public PaintedButtons {
    Q_OBJECT

public:
    WhisperThread(Clock& clock, FrameTicker& ticker, QWidget* parent);

    // Who wrote a row, as a reader says it: this side's, then the partner's.
    void setSenders(const QString& mine, const QString& partner);
    int paintedButtonCount() const override { return static_cast<int>(rows_.size()); }
    QRectF paintedButtonRect(int index) const override;
    QString paintedButtonName(int index) const override;
    QAccessible::Role paintingWidgetRole() const override { return QAccessible::List; }
    QAccessible::Role paintedButtonRole(int) const override { return QAccessible::ListItem; }
    void pressPaintedButton(int) override {}

    void setLines(const QList<Conversation::Line>& lines);
    const QList<Conversation::Line>& lines() const { return lines_; }
    // The date the time labels are measured against.
    void setTimelineDate(Date date);
    // How far the view is scrolled up from the bottom, in points.
    double scrolledUp() const;
    double contentHeight() const;
    // Where content coordinates start in the widget now.
    double contentOffset() const;
    // Where each row sits in content coordinates (its bubble), for tests.
    QRectF bubbleRect(int row) const;
    // The look of a row `age` seconds after it came in, or after it went (leaving): it fades and
    // scales from 0.85, about its bubble's bottom-trailing corner for this side's whisper and its
    // bottom-leading corner for the partner's.
    static Presence rowPresence(double age, bool leaving);
    // Rows that went and are still fading away (for tests).
    int leavingRows() const { return static_cast<int>(leaving_.size()); }

    static constexpr double rowSpacing = 7;
    static constexpr double bottomPadding = 8;
    static constexpr double minimumGap = 60;

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    struct Row {
        QRectF bubble; // in content coordinates
        QRectF time;
        QString text;
        QString timeText;
        bool mine = false;
        QUuid id;
    };
    struct Leaving {
        Row row;
        double since; // ticker time it went
    };
    void relayout();
    // Scrolls by what came or went, so the rows that stay don't move this frame.
    void holdRowsInPlace(const QList<Row>& before, double offsetBefore, double now);
    void paintRow(QPainter& p, const Row& row, double offset, const Presence& look) const;
    double maxScroll() const;
    void animate();

    Clock& clock_;
    FrameTicker& ticker_;
    QList<Conversation::Line> lines_;
    QList<Row> rows_;
    Date timelineDate_;
    double height_ = 0;
    SpringValue fromBottom_;
    QHash<QUuid, double> appeared_; // ticker time a new row came in
    QList<Leaving> leaving_;
    bool loaded_ = false;
    QString mine_;
    QString partner_;
};

// A round button of the compose row (the mode and the heart).
class CircleButton : public QAbstractButton {
    Q_OBJECT

public:
    CircleButton(QString symbol, double points, FrameTicker& ticker, QWidget* parent);

    // A new symbol replaces the old one in place (the replace transition) while the button is
    // on screen; at once otherwise.
    void setSymbol(const QString& symbol);
    const QString& symbol() const { return symbol_; }
    // Whether the replace transition still plays.
    bool isReplacing() const;
    // The heart's look: ready (pink, full size) or not (faint, 0.92); animated by a spring.
    void setReadyLook(bool ready, bool animated = true);
    bool readyLook() const { return ready_; }
    // The mode button has one look only.
    void setPlain(bool plain) { plain_ = plain; }

    static constexpr double side = 36;
    QSize sizeHint() const override { return QSize(int(side), int(side)); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString symbol_;
    QString replaced_;          // the symbol going away
    double replacedAt_ = -1e9;  // ticker time of the replacement
    double points_;
    FrameTicker& ticker_;
    bool plain_ = false;
    bool ready_ = true;
    SpringValue readiness_{1};
};

class WhispersPage : public NotchPage {
    Q_OBJECT

public:
    explicit WhispersPage(PageContext context, QWidget* parent = nullptr, FrameTicker* ticker = nullptr);
    ~WhispersPage() override;

    // Sends the draft when the field is unlocked and the draft passes the rules.
    void send();
    void toggleMode();

    static constexpr double lockSeconds = 2;

    QLineEdit* field() const { return field_; }
    CircleButton* modeButton() const { return modeButton_; }
    CircleButton* sendButton() const { return sendButton_; }
    WhisperThread* thread() const { return thread_; }
    BannerMode mode() const { return mode_; }
    bool isLocked() const { return locked_; }
    bool showsSendStatus() const { return showsSendStatus_; }
    bool isFocused() const { return focused_; }
    bool borderHighlighted() const;
    // The status line's text and colour as shown now.
    QString statusText() const;
    QColor statusColor() const;
    QString modeSentence() const;
    // How far the status line has sprung to the mode now chosen (1 at rest).
    double statusModeProgress() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setFocused(bool focused);
    void refresh();
    void refreshThread();
    void layoutContent();

    FrameTicker& ticker_;
    BannerMode mode_ = BannerMode::three;
    bool locked_ = false;
    bool showsSendStatus_ = false;
    bool focused_ = false;
    Clock::TimerId unlockTimer_ = 0;

    class StatusRow;
    class Field;
    QWidget* titleLabel_;
    QWidget* empty_;
    WhisperThread* thread_;
    Field* fieldBox_;
    QLineEdit* field_;
    CircleButton* modeButton_;
    CircleButton* sendButton_;
    StatusRow* status_;
    sendpages::PeriodicDate* timeline_;
};

} // namespace vm
