/*
 * Shows the whispers of both sides as a scrolling thread above a compose row and a status line.
 * The outbox signals lead to refreshThread(), which hands the merged lines to the thread, and to
 * refresh(), which works out the heart, the border and the status from the field's text and the
 * lock. Sending locks the field until a timer clears and unlocks it. The thread stores its rows in
 * content coordinates and adds the scroll offset when they are painted, so scrolling needs no new
 * layout. All motions read their time from one frame ticker.
 */
#include "pages/whispers/whispers_page.h"

#include "model/constants.h"
#include "kit/control_colors.h"
#include "kit/focus_ring.h"
#include "kit/fonts.h"
#include "kit/shapes.h"
#include "kit/symbols.h"
#include "kit/tickers.h"
#include "kit/time_ago.h"
#include "pages/shared/format.h"
#include "pages/shared/text.h"
#include "pages/shared/send_pages.h"
#include "pages/whispers/whisper_model.h"
#include "state/app_state.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vm {
namespace {

// relayout() measures with these sizes and paddings and paintRow() draws with them, so both must
// keep using the same ones or the text no longer fits its bubble.
constexpr double bubblePoints = 14;
constexpr double timePoints = 10;
constexpr double bubblePadX = 12;
constexpr double bubblePadY = 7;
constexpr double bigCorner = 16;
// The corner at the bottom on the writer's own side: right for this side's whispers, left for the
// partner's.
constexpr double smallCorner = 5;
constexpr double rowItemSpacing = 6;
constexpr double composeSpacing = 8;
constexpr double composeTop = 10;
constexpr double fieldHeight = 36;
constexpr double statusTop = 7;
constexpr double statusPoints = 11.5;
constexpr double appearSeconds = 0.3;
constexpr Spring scrollSpring{0.25, 0.85, 0};
constexpr Spring readySpring{0.3, 0.5, 0};

QFont bubbleFont() { return notchFont(bubblePoints, QFont::Medium, FontDesign::rounded); }
QFont timeFont() { return notchFont(timePoints, QFont::Medium, FontDesign::rounded); }
QFont statusFont() { return notchFont(statusPoints, QFont::Medium); }

// A rectangle with its own radius at each corner (top-left, top-right, bottom-right,
// bottom-left).
QPainterPath bubblePath(const QRectF& r, double tl, double tr, double br, double bl) {
    // Runs clockwise from the top edge. Each arc lies in a square of twice its radius, and Qt
    // counts angles counter-clockwise, so the sweeps are -90: the top-right arc goes from 90 to 0,
    // the bottom-right from 0 to -90.
    QPainterPath p;
    p.moveTo(r.left() + tl, r.top());
    p.lineTo(r.right() - tr, r.top());
    p.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    p.lineTo(r.right(), r.bottom() - br);
    p.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    p.lineTo(r.left() + bl, r.bottom());
    p.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    p.lineTo(r.left(), r.top() + tl);
    p.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    p.closeSubpath();
    return p;
}

} // namespace

// --- WhisperThread ---

WhisperThread::WhisperThread(Clock& clock, FrameTicker& ticker, QWidget* parent)
    : QWidget(parent), clock_(clock), ticker_(ticker), timelineDate_(clock.now()) {
    setObjectName(QStringLiteral("whisperThread"));
    exposePaintedButtons(this);
    //: The thread of whispers, as a screen reader names the list.
    setAccessibleName(QCoreApplication::translate("WhisperThread", "Whispers"));
}

// The names are part of what a reader hears for each row, so a change resets the exposed list.
// refreshThread() calls this on every outbox change, hence the early return when nothing differs.
void WhisperThread::setSenders(const QString& mine, const QString& partner) {
    if (mine == mine_ && partner == partner_)
        return;
    mine_ = mine;
    partner_ = partner;
    paintedButtonsReset(this);
}

QRectF WhisperThread::paintedButtonRect(int index) const {
    // Rows are kept in content coordinates, so the current offset is added here. An index out of
    // range gives a default row.
    return rows_.value(index).bubble.translated(0, contentOffset());
}

QString WhisperThread::paintedButtonName(int index) const {
    const Row& row = rows_.value(index);
    //: A whisper in the thread as a screen reader reads it: who wrote it, the whisper, how long ago.
    return QCoreApplication::translate("WhisperThread", "%1: %2, %3")
        .arg(row.mine ? mine_ : partner_, row.text, row.timeText);
}

Presence WhisperThread::rowPresence(double age, bool leaving) {
    // Leaving runs the same eased progress backwards. At an age of 0.15 of the 0.3 seconds the
    // curve is asked for its value at 0.5.
    const double progress = TimingCurve::easeOut()(age / appearSeconds);
    return scaleFade(leaving ? 1 - progress : progress, 0.85);
}

void WhisperThread::setLines(const QList<Conversation::Line>& lines) {
    // An empty thread has no last id, so the first whisper to arrive and the last one to go both
    // count as a change of the end.
    const std::optional<QUuid> oldLast = lines_.isEmpty() ? std::nullopt : std::optional(lines_.last().id());
    QSet<QUuid> known, kept;
    for (const auto& line : std::as_const(lines_))
        known.insert(line.id());
    for (const auto& line : lines)
        kept.insert(line.id());
    // Both are taken before the lines change, because relayout() rebuilds the rows and the height
    // from which the offset is worked out.
    const QList<Row> before = rows_;
    const double offsetBefore = contentOffset();
    lines_ = lines;
    const double now = ticker_.now();
    // Rows come and go with their transition only on screen; a hidden thread just changes.
    const bool animated = loaded_ && isVisible();
    if (animated)
        for (const auto& line : lines_)
            if (!known.contains(line.id()))
                appeared_.insert(line.id(), now);
    // Set only after animated was worked out, so the first list shows without transitions.
    loaded_ = true;
    relayout();
    const std::optional<QUuid> newLast = lines_.isEmpty() ? std::nullopt : std::optional(lines_.last().id());
    // Comes before the spring gets its new target below, so the scroll starts from where the rows
    // stand now.
    if (animated && newLast != oldLast)
        holdRowsInPlace(before, offsetBefore, now);
    if (animated) {
        // A row that went keeps its place on screen while it fades.
        const double shift = offsetBefore - contentOffset();
        for (const Row& row : before) {
            if (kept.contains(row.id))
                continue;
            Row ghost = row;
            // paintRow() adds the new offset, so the ghost is moved by the difference. A row at 40
            // under an offset of -100 shows at -60; if the offset becomes -130, the shift of 30
            // puts the ghost at 70, which again shows at -60.
            ghost.bubble.translate(0, shift);
            ghost.time.translate(0, shift);
            leaving_.append({ghost, now});
        }
    }
    // A new last whisper: the thread springs down to it.
    if (newLast != oldLast)
        fromBottom_.setTarget(0, now, scrollSpring);
    // Runs last, when the ghosts, the new rows and the scroll target are all in place, because it
    // decides from them whether frames are needed.
    animate();
}

void WhisperThread::holdRowsInPlace(const QList<Row>& before, double offsetBefore, double now) {
    // The rows that stay are where they were on screen this frame, whatever came or went above
    // or below them: the new bottom is reached by scrolling, not by a jump. The last of them
    // that stays is the one to hold.
    if (height_ <= height())
        return; // a short thread starts at the top: nothing moved
    // Searches from the bottom for the lowest old row that still exists. If none does, the scroll
    // is left as it was.
    for (auto row = before.crbegin(); row != before.crend(); ++row) {
        const auto kept = std::find_if(rows_.cbegin(), rows_.cend(), [&](const Row& r) { return r.id == row->id; });
        if (kept == rows_.cend())
            continue;
        // Solves contentOffset() for the scroll that keeps the row in place. In a widget 200 high,
        // content growing from 300 to 340 below an unmoved row keeps the offset at -100, so the
        // thread must be scrolled up by -100 - (200 - 340) = 40, from where it springs to 0.
        const double offset = row->bubble.top() + offsetBefore - kept->bubble.top();
        const double scrolled = std::clamp(offset - (height() - height_), 0.0, maxScroll());
        // shift() takes a difference, so the current value is subtracted from the wanted one.
        fromBottom_.shift(scrolled - fromBottom_.value(now), now);
        return;
    }
}

void WhisperThread::setTimelineDate(Date date) {
    timelineDate_ = date;
    // A new date can change the width of a time text, and with it the room for the bubble's words,
    // so a repaint alone isn't enough.
    relayout();
}

double WhisperThread::contentHeight() const { return height_; }

double WhisperThread::maxScroll() const { return std::max(0.0, height_ - height()); }

// With a widget 200 high and content of 500, the offset is -300 at the bottom, -250 when scrolled
// up by 50, and 0 at the top.
double WhisperThread::contentOffset() const {
    // Content coordinates to widget: the content's bottom sits at the widget's bottom when not
    // scrolled; a short thread starts at the top.
    return height_ <= height() ? 0 : height() - height_ + scrolledUp();
}

double WhisperThread::scrolledUp() const {
    // Clamped on every read, so a value beyond either end, for instance after the content has
    // shrunk, doesn't push the thread out of its range.
    return std::clamp(fromBottom_.value(ticker_.now()), 0.0, maxScroll());
}

QRectF WhisperThread::bubbleRect(int row) const { return rows_.value(row).bubble; }

// Rebuilds every row from the lines, top to bottom, wrapping each text to the present width. It
// runs on new lines, a new date and a new size; scrolling doesn't need it.
void WhisperThread::relayout() {
    const QFontMetricsF bubbleMetrics(bubbleFont());
    const QFontMetricsF timeMetrics(timeFont());
    rows_.clear();
    double y = 0;
    for (const auto& line : std::as_const(lines_)) {
        Row row;
        row.mine = line.isMine;
        row.id = line.id();
        // The converted text is stored, so measuring, painting and the spoken name all use the
        // same characters.
        row.text = normalizeHearts(line.message.text);
        row.timeText = timeAgo(line.message.sentAt, timelineDate_, false);
        const double timeWidth = tabularWidth(timeFont(), row.timeText);
        // The words get what is left after the gap, the time, two item spacings (12) and the
        // bubble's side paddings (24). The floor of 20 keeps the wrap width positive while the
        // widget is very narrow or not yet sized.
        const double maxText =
            std::max(20.0, width() - minimumGap - 2 * rowItemSpacing - timeWidth - 2 * bubblePadX);
        // The height of 1e6 is only a ceiling that lets the text wrap as far down as it needs.
        const QRectF text = bubbleMetrics.boundingRect(QRectF(0, 0, maxText, 1e6), Qt::TextWordWrap, row.text);
        // Rounded up so the text doesn't wrap again when painted: words 80.3 wide get a bubble of
        // 81 + 24 = 105, which leaves 81 for them.
        const QSizeF bubble(std::ceil(text.width()) + 2 * bubblePadX, std::ceil(text.height()) + 2 * bubblePadY);
        const double x = row.mine ? width() - bubble.width() : 0;
        row.bubble = QRectF(QPointF(x, y), bubble);
        // The time stands on the bubble's inner side, left of this side's whispers and right of
        // the partner's, level with the bubble's bottom edge.
        const double timeX = row.mine ? x - rowItemSpacing - timeWidth : x + bubble.width() + rowItemSpacing;
        row.time = QRectF(timeX, row.bubble.bottom() - timeMetrics.height(), timeWidth, timeMetrics.height());
        rows_.append(row);
        y += bubble.height() + rowSpacing;
    }
    // The loop leaves one spacing after the last row; it is replaced by the bottom padding.
    height_ = rows_.isEmpty() ? 0 : y - rowSpacing + bottomPadding;
    paintedButtonsReset(this);
    update();
}

// Keeps frames coming while the scroll springs or a row comes or goes. A hidden thread drops its
// transitions instead, so they don't play when it is shown later.
void WhisperThread::animate() {
    if (!isVisible()) {
        appeared_.clear();
        leaving_.clear();
        update();
        return;
    }
    ticker_.run(this, [this](double now) {
        update();
        leaving_.removeIf([now](const Leaving& l) { return now - l.since >= appearSeconds; });
        // Rows past their time no longer count as busy, though appeared_ is emptied only once
        // everything is at rest. The result tells the ticker whether more frames are needed.
        bool busy = fromBottom_.isAnimating(now) || !leaving_.isEmpty();
        for (double start : std::as_const(appeared_))
            busy = busy || now - start < appearSeconds;
        if (!busy)
            appeared_.clear();
        return busy;
    });
    update();
}

void WhisperThread::resizeEvent(QResizeEvent*) { relayout(); }

void WhisperThread::wheelEvent(QWheelEvent* event) {
    // Pixel deltas, as touchpads send them, are used as they are. A usual wheel step is an angle
    // delta of 120, which scrolls 40 pixels.
    const double delta = !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y() / 3.0;
    // Starts from the clamped scroll, not the raw value, so turning back at either end takes
    // effect at once.
    fromBottom_.jump(std::clamp(scrolledUp() + delta, 0.0, maxScroll()));
    update();
    event->accept();
}

void WhisperThread::paintRow(QPainter& p, const Row& row, double offset, const Presence& look) const {
    const QRectF b = row.bubble.translated(0, offset);
    const QRectF t = row.time.translated(0, offset);
    // Rows wholly outside the widget are skipped, which keeps a long thread cheap to paint.
    if (b.bottom() < 0 || b.top() > height() || look.opacity <= 0)
        return;
    p.save();
    // The bubble grows from and shrinks towards its bottom corner on the writer's side. Moving
    // that point to the origin and back around the scaling keeps it fixed.
    const QPointF anchor = row.mine ? b.bottomRight() : b.bottomLeft();
    p.setOpacity(look.opacity);
    p.translate(anchor);
    p.scale(look.scale, look.scale);
    p.translate(-anchor);
    p.setPen(Qt::NoPen);
    p.setBrush(row.mine ? Palette::pink() : Palette::cardRaised());
    p.drawPath(row.mine ? bubblePath(b, bigCorner, bigCorner, smallCorner, bigCorner)
                        : bubblePath(b, bigCorner, bigCorner, bigCorner, smallCorner));
    p.setFont(bubbleFont());
    p.setPen(Qt::white);
    p.drawText(b.adjusted(bubblePadX, bubblePadY, -bubblePadX, -bubblePadY), Qt::TextWordWrap, row.text);
    p.setPen(Palette::tertiaryText());
    drawTabularText(p, QPointF(t.left(), t.top() + QFontMetricsF(timeFont()).ascent()), timeFont(), row.timeText);
    p.restore();
}

void WhisperThread::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setClipRect(rect());
    const double now = ticker_.now();
    const double offset = contentOffset();
    // Ghosts are painted first, so the rows that remain cover them where they overlap.
    for (const Leaving& l : std::as_const(leaving_))
        paintRow(p, l.row, offset, rowPresence(now - l.since, true));
    for (const Row& row : std::as_const(rows_))
        paintRow(p, row, offset, appeared_.contains(row.id) ? rowPresence(now - appeared_.value(row.id), false) : Presence{});
}

// --- CircleButton ---

CircleButton::CircleButton(QString symbol, double points, FrameTicker& ticker, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), points_(points), ticker_(ticker) {
    makeKeyboardButton(this, side / 2);
    // The size is fixed here, so layoutContent() only has to move the buttons.
    setFixedSize(sizeHint());
}

void CircleButton::setSymbol(const QString& symbol) {
    if (symbol == symbol_)
        return;
    replaced_ = std::exchange(symbol_, symbol);
    // While the button is hidden the change is dated far in the past, so it counts as finished and
    // paintEvent() draws the new symbol alone.
    replacedAt_ = isVisible() ? ticker_.now() : -1e9;
    update();
    if (isReplacing())
        ticker_.run(this, [this](double) {
            update();
            return isReplacing();
        });
}

bool CircleButton::isReplacing() const { return ticker_.now() - replacedAt_ < SymbolReplace::length(); }

// Changes only the look; whether the button can be pressed is set apart from it in refresh(). That
// runs on every edit, and the early return keeps a running spring from being given the same target
// again.
void CircleButton::setReadyLook(bool ready, bool animated) {
    if (ready == ready_)
        return;
    ready_ = ready;
    if (!animated) {
        readiness_.jump(ready ? 1 : 0);
        update();
        return;
    }
    readiness_.setTarget(ready ? 1 : 0, ticker_.now(), readySpring);
    ticker_.run(this, [this](double now) {
        update();
        return readiness_.isAnimating(now);
    });
}

void CircleButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    // A plain button ignores readiness and is drawn at full size.
    const double ready = plain_ ? 1 : readiness_.value(ticker_.now());
    // An unready heart is drawn at 0.92 of its size and a ready one at 1. The spring's value isn't
    // clamped here, so any overshoot shows in the size.
    const double scale = 0.92 + 0.08 * ready;
    p.translate(r.center());
    p.scale(scale, scale);
    p.translate(-r.center());
    QColor fill = Palette::cardRaised();
    QColor ink = Qt::white;
    if (!plain_) {
        // The colours, unlike the size, need a fraction between 0 and 1.
        const double t = std::clamp(ready, 0.0, 1.0);
        fill = mix(QColor(255, 255, 255, 26), Palette::pink(), t);
        ink = mix(Palette::tertiaryText(), Qt::white, t);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(r);
    const double age = ticker_.now() - replacedAt_;
    if (age >= SymbolReplace::length()) {
        symbols::draw(p, symbol_, r.center(), points_, ink, QFont::DemiBold);
        return;
    }
    // During a replacement the old symbol is drawn first and the new one over it, each scaled
    // about the button's centre.
    for (const auto& [name, look] : {std::pair{replaced_, SymbolReplace::outgoing(age)},
                                     std::pair{symbol_, SymbolReplace::incoming(age)}}) {
        if (look.opacity <= 0)
            continue;
        p.save();
        p.setOpacity(look.opacity);
        p.translate(r.center());
        p.scale(look.scale, look.scale);
        p.translate(-r.center());
        symbols::draw(p, name, r.center(), points_, ink, QFont::DemiBold);
        p.restore();
    }
}

// --- the compose field and the status row ---

// The capsule behind the text field, with its border.
class WhispersPage::Field : public QWidget {
public:
    Field(WhispersPage* page) : QWidget(page), page_(page) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            p.setOpacity(0.5);
        const QRectF r = QRectF(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::cardRaised());
        p.drawPath(capsule(r));
        p.setBrush(Qt::NoBrush);
        // The page is asked at paint time, so a change of focus or draft needs only an update() of
        // this widget.
        p.setPen(QPen(page_->borderHighlighted() ? withOpacity(Palette::pink(), 0.8) : Palette::hairline(), 1));
        // Set in by half the pen's width, so the line isn't cut off at the widget's edge.
        p.drawPath(capsuleInset(r, 0.5));
    }

private:
    WhispersPage* page_;
};

// The mode's symbol and sentence on the left, the status text on the right. A change of mode
// springs in: the old symbol and sentence give way to the new ones.
//
// To assistive technology it is two texts, the mode's sentence and the status; the status is a
// live line, whose changes are announced as they show.
class WhispersPage::StatusRow : public QWidget, public PaintedButtons {
public:
    // Both modes start equal. previous_ is initialised from mode_ and so relies on being declared
    // after it.
    StatusRow(WhispersPage* page) : QWidget(page), page_(page), mode_(page->mode()), previous_(mode_) {
        exposePaintedButtons(this);
    }

    // The values serve as the index of the painted elements and of said_, so they must run from 0
    // in this order.
    enum Element { sentence, status };
    int paintedButtonCount() const override { return 2; }
    QRectF paintedButtonRect(int index) const override {
        // The status takes the width it needs and the sentence gets the rest less a gap of 5. In a
        // row 400 wide with a status of 90, the status spans 310 to 400 and the sentence 0 to 305.
        const double statusWidth = tabularWidth(statusFont(), page_->statusText());
        return index == status ? QRectF(width() - statusWidth, 0, statusWidth, height())
                               : QRectF(0, 0, std::max(0.0, width() - statusWidth - 5), height());
    }
    QString paintedButtonName(int index) const override {
        return index == status ? page_->statusText() : page_->modeSentence();
    }
    QAccessible::Role paintedButtonRole(int) const override { return QAccessible::StaticText; }
    void pressPaintedButton(int) override {}

    // Tells a reader what changed since the last time.
    void announce() {
        // said_ starts empty, so the first call reports each text that isn't. The exchange stores
        // the new text and hands over the old one, so repeated calls stay silent until something
        // differs.
        for (int i : {sentence, status}) {
            const QString now = paintedButtonName(i);
            if (now != said_[i])
                paintedTextChanged(this, i, std::exchange(said_[i], now));
        }
    }

    // layoutContent() uses only the height and sets the width itself.
    QSize sizeHint() const override { return QSize(100, int(std::ceil(QFontMetricsF(statusFont()).height()))); }

    void setMode(BannerMode mode) {
        if (mode == mode_)
            return;
        // Toggling back during a change starts the progress afresh, with the mode that was coming
        // in now going out.
        previous_ = std::exchange(mode_, mode);
        changedAt_ = isVisible() ? page_->ticker_.now() : -1e9;
        update();
        if (isChanging())
            page_->ticker_.run(this, [this](double) {
                update();
                return isChanging();
            });
    }
    // How far the new mode has come in, `age` seconds after the change.
    double modeProgress() const { return springProgress(modeSpring, page_->ticker_.now() - changedAt_); }
    bool isChanging() const {
        // Asks whether a motion from 0 to 1 with this spring has come to rest. The start value of
        // changedAt_ lies so far back that a new row counts as settled.
        return !SpringMotion{0, 0, 1, modeSpring}.isSettled(page_->ticker_.now() - changedAt_);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QFont font = statusFont();
        const QFontMetricsF metrics(font);
        const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
        const double symbolWidth = symbols::size(10).width();
        const QString status = page_->statusText();
        const double statusWidth = tabularWidth(font, status);
        const double sentenceX = symbolWidth + 5;
        // The sentence is shortened so that the status stays whole. With a row of 400, a symbol of
        // 12 and a status of 90, it starts at 17 and has 400 - 17 - 90 - 5 = 288.
        const double room = width() - sentenceX - statusWidth - 5;
        // Held between 0 and 1 because both opacities come from it, the old mode fading out as the
        // new one fades in at the same place.
        const double progress = isChanging() ? std::clamp(modeProgress(), 0.0, 1.0) : 1.0;
        for (const auto& [mode, opacity] : {std::pair{previous_, 1 - progress}, std::pair{mode_, progress}}) {
            if (opacity <= 0)
                continue;
            p.setOpacity(opacity);
            symbols::draw(p, whispers::modeSymbol(mode), QPointF(symbolWidth / 2, height() / 2.0), 10,
                          Palette::tertiaryText(), QFont::DemiBold);
            p.setFont(font);
            p.setPen(Palette::tertiaryText());
            p.drawText(QPointF(sentenceX, baseline),
                       metrics.elidedText(whispers::modeSentence(mode, partnerName(page_->state())), Qt::ElideRight, room));
        }
        // The status doesn't take part in the fade, so it goes back to full opacity.
        p.setOpacity(1);
        p.setPen(page_->statusColor());
        drawTabularText(p, QPointF(width() - statusWidth, baseline), font, status);
    }

private:
    static constexpr Spring modeSpring{0.2, 0.85, 0};
    WhispersPage* page_;
    BannerMode mode_;
    BannerMode previous_;
    double changedAt_ = -1e9;
    QString said_[2];
};

// --- WhispersPage ---

WhispersPage::WhispersPage(PageContext context, QWidget* parent, FrameTicker* ticker)
    : NotchPage(std::move(context), parent), ticker_(ticker ? *ticker : FrameTicker::shared()) {
    setObjectName(QStringLiteral("whispersPage"));

    auto* title = sendpages::plainLabel(notchFont(13, QFont::Bold, FontDesign::rounded), Palette::blush(), this);
    title->setText(tr("just between us ❤️"));
    titleLabel_ = title;
    auto* empty = sendpages::plainLabel(notchFont(13), Palette::secondaryText(), this);
    empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    empty->setWordWrap(true);
    empty->setText(tr("No whispers from %1 yet ♡").arg(partnerName(state())));
    empty->setObjectName(QStringLiteral("noWhispers"));
    empty_ = empty;
    thread_ = new WhisperThread(clock(), ticker_, this);

    fieldBox_ = new Field(this);
    // A child of the capsule, so its geometry is relative to it and it moves along with it.
    field_ = new QLineEdit(fieldBox_);
    field_->setObjectName(QStringLiteral("whisperField"));
    field_->setFrame(false);
    // Focus by a click (and by the notch's own Tab order), never by activation: a notch window that
    // is activated must not hand the keyboard to the field on its own, which would raise the
    // editing flag and hold the notch open.
    field_->setFocusPolicy(Qt::ClickFocus);
    drawsOwnFocusRing(field_); // its capsule's border turns pink
    field_->setFont(notchFont(14, QFont::Normal, FontDesign::rounded));
    field_->setPlaceholderText(tr("Say something sweet…"));
    field_->setAccessibleName(field_->placeholderText());
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Qt::white);
    // Locked after a send: the sent text stays, dimmed with its capsule.
    palette.setColor(QPalette::Disabled, QPalette::Text, withOpacity(Qt::white, 0.5));
    palette.setColor(QPalette::PlaceholderText, Palette::tertiaryText());
    palette.setColor(QPalette::Highlight, withOpacity(Palette::pink(), 0.5));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    field_->setPalette(palette);
    field_->installEventFilter(this);
    // refresh() uses the buttons and the status row made further down, so the field's text must
    // not be changed before they exist.
    connect(field_, &QLineEdit::textChanged, this, &WhispersPage::refresh);
    // Return reaches send() even while the heart is disabled, so send() checks the lock and the
    // draft itself.
    connect(field_, &QLineEdit::returnPressed, this, &WhispersPage::send);

    modeButton_ = new CircleButton(whispers::modeSymbol(mode_), 13, ticker_, this);
    modeButton_->setPlain(true);
    modeButton_->setObjectName(QStringLiteral("whisperMode"));
    //: The button that switches how a whisper scrolls, as a screen reader names it.
    modeButton_->setAccessibleName(tr("Scroll mode"));
    connect(modeButton_, &QAbstractButton::clicked, this, &WhispersPage::toggleMode);
    sendButton_ = new CircleButton(QStringLiteral("heart.fill"), 15, ticker_, this);
    sendButton_->setObjectName(QStringLiteral("whisperSend"));
    //: The heart that sends the whisper, as a screen reader names it.
    sendButton_->setAccessibleName(tr("Send"));
    sendButton_->setReadyLook(false, false);
    connect(sendButton_, &QAbstractButton::clicked, this, &WhispersPage::send);

    status_ = new StatusRow(this);
    status_->setObjectName(QStringLiteral("whisperStatus"));

    // Moves the times in the thread on once a minute, even when no whisper arrives.
    timeline_ = new sendpages::PeriodicDate(clock(), 60, this);
    connect(timeline_, &sendpages::PeriodicDate::ticked, thread_, &WhisperThread::setTimelineDate);
    AppState* s = &state();
    // The thread is built from these two outboxes alone; a change of the saved one below only
    // refreshes the controls and the status.
    for (auto signal : {&AppState::myOutboxChanged, &AppState::partnerOutboxChanged})
        connect(s, signal, this, &WhispersPage::refreshThread);
    for (auto signal : {&AppState::myOutboxChanged, &AppState::partnerOutboxChanged, &AppState::savedOutboxChanged})
        connect(s, signal, this, &WhispersPage::refresh);
    // A page that leaves the screen gives up the keyboard.
    connect(this, &NotchPage::shownTabChanged, this, [this](bool shown) {
        if (!shown)
            field_->clearFocus();
    });

    // The first fill runs by hand, since the signals connected above report only later changes.
    refreshThread();
    refresh();
    layoutContent();
}

WhispersPage::~WhispersPage() {
    // The pending callback captures this page, so it must not outlive it. An id of 0 means that no
    // unlock is waiting.
    if (unlockTimer_)
        clock().cancel(unlockTimer_);
    // No focus report from a page being torn down: the notch ends editing itself when it
    // closes, and may be part-way through its own destruction by now.
    field_->removeEventFilter(this);
}

bool WhispersPage::borderHighlighted() const { return whispers::borderHighlighted(focused_, field_->text()); }

QString WhispersPage::statusText() const {
    // Text and colour are worked out from the same arguments here and in statusColor(); a change
    // to one call belongs in the other too.
    return whispers::statusText(field_->text(), locked_, showsSendStatus_, state().noteStatus()).text;
}

QColor WhispersPage::statusColor() const {
    return whispers::statusText(field_->text(), locked_, showsSendStatus_, state().noteStatus()).color;
}

double WhispersPage::statusModeProgress() const { return status_->isChanging() ? status_->modeProgress() : 1; }

QString WhispersPage::modeSentence() const { return whispers::modeSentence(mode_, partnerName(state())); }

void WhispersPage::setFocused(bool focused) {
    // The same loss of focus can be reported twice in send(), by the field's event and by the
    // direct call, so a repeat does nothing.
    if (focused == focused_)
        return;
    focused_ = focused;
    // The context may come without an editing callback.
    if (context().editing.set)
        context().editing.set(focused);
    refresh();
}

bool WhispersPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        if (event->type() == QEvent::FocusIn)
            setFocused(true);
        else if (event->type() == QEvent::FocusOut)
            setFocused(false);
    }
    // The focus events are only observed and go on to the base class, so the field still handles
    // them itself.
    return NotchPage::eventFilter(watched, event);
}

void WhispersPage::send() {
    if (locked_)
        return;
    const QString draft = field_->text();
    if (checkNoteText(draft).kind != NoteCheck::Kind::accepted)
        return;
    // When the note isn't taken, nothing is locked and the draft stays in the field.
    if (!state().sendNote(draft, mode_))
        return;
    // Set before the focus moves, because losing focus runs refresh() through the event filter,
    // and that must already see the lock.
    locked_ = true;
    showsSendStatus_ = true;
    // Focus goes first, so disabling the field doesn't hand it to another widget; from the
    // keyboard it goes on to the mode, the next control that takes it while the field is locked.
    if (field_->hasFocus() && keyboardInUse())
        modeButton_->setFocus(Qt::TabFocusReason);
    else
        field_->clearFocus();
    // Ends editing even if the field had no focus event to send.
    setFocused(false);
    field_->setEnabled(false);
    fieldBox_->setEnabled(false);
    unlockTimer_ = clock().schedule(lockSeconds, Clock::Kind::Continuous, [this] {
        unlockTimer_ = 0;
        // Cleared while still locked, so the refresh this sets off doesn't light the heart.
        // showsSendStatus_ stays set, so the empty field goes on showing the delivery label until
        // there is a new draft.
        field_->clear();
        locked_ = false;
        field_->setEnabled(true);
        fieldBox_->setEnabled(true);
        refresh();
    });
    refresh();
}

void WhispersPage::toggleMode() {
    // Changed first, since refresh() takes the sentence for the button's description and the
    // status row from it.
    mode_ = whispers::toggled(mode_);
    modeButton_->setSymbol(whispers::modeSymbol(mode_));
    status_->setMode(mode_);
    refresh();
}

void WhispersPage::refreshThread() {
    const QList<Conversation::Line> lines = Conversation::lines(state().myOutbox(), state().partnerOutbox());
    //: Who wrote a whisper of this side, as a screen reader says it in the thread.
    thread_->setSenders(tr("you"), partnerName(state()));
    empty_->setVisible(lines.isEmpty());
    // Visibility is settled before the lines are handed over, because setLines() animates only a
    // visible thread. A first whisper can then appear with its transition.
    thread_->setVisible(!lines.isEmpty());
    thread_->setLines(lines);
}

void WhispersPage::refresh() {
    // The look and the enabled state follow the same test, so a heart that looks ready can also be
    // pressed.
    sendButton_->setReadyLook(whispers::sendReady(locked_, field_->text()));
    sendButton_->setEnabled(whispers::sendReady(locked_, field_->text()));
    // The reader hears the chosen mode after the button's name.
    if (modeButton_->accessibleDescription() != modeSentence())
        modeButton_->setAccessibleDescription(modeSentence());
    fieldBox_->update();
    status_->update();
    // Comes after the state has settled; it compares with what was last said, so calling it on
    // every refresh is harmless.
    status_->announce();
}

void WhispersPage::resizeEvent(QResizeEvent*) { layoutContent(); }

// Places the title from the top and the status and compose row from the bottom; the thread gets
// what remains. At a height of 400 with a title of 16 and a status of 14, the status starts at
// 372, the compose row at 372 - 7 - 36 = 329, and the thread runs from 34 to 318.
void WhispersPage::layoutContent() {
    const QRectF content = QRectF(rect()).adjusted(sendpages::cardPadding, sendpages::cardPadding, -sendpages::cardPadding,
                                                   -sendpages::cardPadding);
    const int titleH = titleLabel_->sizeHint().height();
    titleLabel_->setGeometry(int(content.left()), int(content.top()), int(content.width()), titleH);
    const int statusH = status_->sizeHint().height();
    const double statusY = content.bottom() - statusH;
    // Set in by 14 on both sides, the same as the text field inside its capsule, so their left
    // edges line up.
    status_->setGeometry(int(content.left() + 14), int(statusY), int(content.width() - 28), statusH);
    const double composeY = statusY - statusTop - fieldHeight;
    // Leaves room for the two round buttons, each with its spacing before it.
    const double fieldWidth = content.width() - 2 * (CircleButton::side + composeSpacing);
    fieldBox_->setGeometry(int(content.left()), int(composeY), int(fieldWidth), int(fieldHeight));
    field_->setGeometry(14, 0, int(fieldWidth) - 28, int(fieldHeight));
    modeButton_->move(int(content.left() + fieldWidth + composeSpacing), int(composeY));
    sendButton_->move(int(content.right() - CircleButton::side), int(composeY));
    const double threadTop = content.top() + titleH + 4;
    const double threadBottom = composeY - composeTop - 1;
    const QRect threadRect(int(content.left()), int(threadTop), int(content.width()), int(threadBottom - threadTop));
    thread_->setGeometry(threadRect);
    // The empty notice shares the thread's rectangle, since refreshThread() shows just one of
    // them.
    empty_->setGeometry(threadRect);
}

void WhispersPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    fillCard(p, QRectF(rect()), Palette::card());
    // The hairline over the compose row, across the full width.
    const QRectF line(sendpages::cardPadding, fieldBox_->y() - composeTop - 1, width() - 2 * sendpages::cardPadding, 1);
    // The line sits directly under the thread, which layoutContent() ends at the same distance
    // above the compose row.
    p.fillRect(line, Palette::hairline());
}

} // namespace vm
