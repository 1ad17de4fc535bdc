/*
 * Builds the page from child widgets placed by hand and keeps them in step with the app state. A
 * click on a key or on the status line ends in send, which hands the emoji to the state, remembers
 * it as sent last and starts a burst. Outbox changes go through statusMaybeChanged, which starts
 * the clearing timer on delivery; these, the minute ticker and send itself all end in refresh,
 * which rebuilds the outline and status line and lays the page out again. Key presses and bursts
 * animate on one shared ticker reference, and paint code reads its time.
 */
#include "pages/emoji/emoji_page.h"

#include "model/constants.h"
#include "kit/control_colors.h"
#include "kit/focus_ring.h"
#include "kit/fonts.h"
#include "kit/shapes.h"
#include "kit/small_segmented.h"
#include "kit/tickers.h"
#include "pages/shared/format.h"
#include "pages/shared/text.h"
#include "pages/shared/send_pages.h"
#include "state/app_state.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmapCache>

#include <array>

namespace vm {
namespace {

// Shared by the layout and the arrow key movement, which must agree on where a row ends.
constexpr int columns = 7;
constexpr double gridSpacing = 6;
constexpr double keyPoints = 26;
constexpr double burstPoints = 14;
constexpr double statusPoints = 11.5;
constexpr double statusSpacing = 4;
constexpr Spring pressSpring{0.25, 0.5, 0};
// Sideways distance each copy has drifted by the end, indexed by copy, so the three fan out left,
// straight up and right.
constexpr std::array<double, 3> burstFactors{-10, 0, 10};

QFont statusFont() { return notchFont(statusPoints, QFont::Medium, FontDesign::rounded); }

// A key's emoji, drawn once for its size and pixel ratio. A colour emoji glyph is a PNG inside
// the font, which the text engine decodes again for every new scale: the press spring draws the
// key at a new scale each frame, which held the main thread for most of every tap.
QPixmap keyGlyph(const QString& emoji, QSize size, double ratio) {
    // Size and ratio are part of the key, so a resized key or a screen with another ratio gets its
    // own drawing rather than a stretched one.
    const QString key = QStringLiteral("emojiKey|%1|%2x%3@%4").arg(emoji).arg(size.width()).arg(size.height()).arg(ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // Allocated in device pixels: a 52 x 54 key at ratio 2 gets 104 x 108. The ratio is set before
    // the painter begins, so the drawing below can use logical coordinates.
    pixmap = QPixmap((QSizeF(size) * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(notchFont(keyPoints));
    p.setPen(Qt::white);
    p.drawText(QRectF(QPointF(), QSizeF(size)), Qt::AlignCenter, emoji);
    // Painting ends before the pixmap is copied into the cache, since a pixmap should not be
    // shared while a painter is active on it.
    p.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

struct BurstTracks {
    KeyframeTrack dx, dy, opacity;
};

// Built on first use and then reused, as the bursts ask for these tracks on each frame.
const std::array<BurstTracks, 3>& burstTracks() {
    static const std::array<BurstTracks, 3> tracks = [] {
        std::array<BurstTracks, 3> all;
        for (int i = 0; i < 3; ++i) {
            // Copies start 0, 0.07 and 0.14 s after the tap. The first segment of each track holds
            // 0 for that long, so a waiting copy stays invisible at the key's centre.
            const double delay = 0.07 * i;
            all[i].dx.linear(0, delay).cubic(burstFactors[i], 0.9);
            all[i].dy.linear(0, delay).cubic(-40, 0.9);
            // Fades in for 0.1 s, holds for 0.4 s and fades out for 0.4 s: 0.9 s in all, the same
            // as the movement, so a copy vanishes just as it stops.
            all[i].opacity.linear(0, delay).linear(1, 0.1).linear(1, 0.4).linear(0, 0.4);
        }
        return all;
    }();
    return tracks;
}

} // namespace

// copy must be 0 to 2; at() throws std::out_of_range for anything else.
BurstMotion burstMotion(int copy, double elapsed) {
    const BurstTracks& t = burstTracks().at(copy);
    if (elapsed <= 0)
        return {};
    return {t.dx.value(elapsed), t.dy.value(elapsed), t.opacity.value(elapsed)};
}

// The last copy decides: 0.14 s of delay plus 0.9 s of movement gives 1.04 s. BurstLayer asks for
// frames until then, so longer tracks extend the animation without a change there.
double burstDuration() {
    double longest = 0;
    for (const BurstTracks& t : burstTracks())
        longest = std::max({longest, t.dx.duration(), t.dy.duration(), t.opacity.duration()});
    return longest;
}

// --- EmojiKey ---

EmojiKey::EmojiKey(const QString& emoji, FrameTicker& ticker, QWidget* parent)
    : QAbstractButton(parent), emoji_(emoji), ticker_(ticker) {
    makeKeyboardButton(this, radius);
    setAccessibleName(emoji);
    // Both signals lead to one method, which reads isDown() to tell them apart.
    connect(this, &QAbstractButton::pressed, this, &EmojiKey::pressChanged);
    connect(this, &QAbstractButton::released, this, &EmojiKey::pressChanged);
}

void EmojiKey::setLastSent(bool lastSent) {
    if (lastSent == lastSent_)
        return;
    lastSent_ = lastSent;
    update();
}

// Aims the spring at the new state and repaints on each tick; the callback's result says whether
// it is still moving and needs another frame.
void EmojiKey::pressChanged() {
    pressedness_.setTarget(isDown() ? 1 : 0, ticker_.now(), pressSpring);
    ticker_.run(this, [this](double now) {
        update();
        return pressedness_.isAnimating(now);
    });
    update();
}

void EmojiKey::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double pressed = pressedness_.value(ticker_.now());
    const QRectF r = QRectF(rect());
    // Fully pressed gives 0.9, halfway 0.95. The spring value is not clamped here, so an overshoot
    // shows in the size, while the colour mix below is clamped to 0..1.
    const double scale = 1 - (1 - pressedScale) * pressed;
    // Moves the origin to the centre for the scaling and back again, so the key shrinks towards
    // its middle instead of its top left corner.
    p.translate(r.center());
    p.scale(scale, scale);
    p.translate(-r.center());
    // Pressed or sent last: the control fill; the spring carries the fill with the scale.
    const QColor fill = lastSent_ ? Palette::control()
                                  : mix(Palette::cardRaised(), Palette::control(), std::clamp(pressed, 0.0, 1.0));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(continuousRoundedRect(r, radius));
    if (lastSent_) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withOpacity(Palette::pink(), 0.6), 1));
        // A stroke is centred on its path, so half a unit of inset keeps the 1 wide outline inside
        // the widget, where it is not clipped.
        p.drawPath(continuousRoundedRectInset(r, radius, 0.5));
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The ratio of what is painted on, which a rendering into a 2x picture redirects to.
    p.drawPixmap(r.topLeft(), keyGlyph(emoji_, size(), p.paintEngine()->paintDevice()->devicePixelRatioF()));
}

// --- EmojiStatusButton ---

EmojiStatusButton::EmojiStatusButton(QWidget* parent) : QAbstractButton(parent) {
    // Reached by Tab only while it sends back (a disabled widget takes no focus).
    makeKeyboardButton(this, 6);
}

// The new line is stored first because the enabled state, cursor, accessible name and size hint
// are all derived from it. The widget does not place itself; EmojiPage::refresh lays out the page
// after calling this.
void EmojiStatusButton::setLine(emoji::StatusLine line) {
    line_ = std::move(line);
    // Only the partner's line is a button; the other forms ignore clicks.
    setEnabled(!line_.sendBack.isEmpty());
    setCursor(line_.sendBack.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setAccessibleName(plainText());
    updateGeometry();
    update();
}

QString EmojiStatusButton::plainText() const {
    QStringList parts;
    for (const emoji::Piece& piece : line_.pieces)
        parts << piece.text;
    return parts.join(QLatin1Char(' '));
}

// Adds up the text widths and a gap between neighbours: three pieces get two gaps, 8 in all. The
// max keeps an empty line from getting a negative gap. toSize() rounds to the nearest integer and
// may round down, which the extra 2 x 2 makes up for.
QSize EmojiStatusButton::sizeHint() const {
    const QFontMetricsF metrics(statusFont());
    double width = 0;
    for (const emoji::Piece& piece : line_.pieces)
        width += metrics.horizontalAdvance(piece.text);
    width += statusSpacing * std::max<qsizetype>(0, line_.pieces.size() - 1);
    return QSizeF(width, metrics.height()).toSize() + QSize(2, 2);
}

void EmojiStatusButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = statusFont();
    const QFontMetricsF metrics(font);
    p.setFont(font);
    // The same sum as in sizeHint; change both together, or the text no longer fits the width the
    // page gives it.
    double total = 0;
    for (const emoji::Piece& piece : line_.pieces)
        total += metrics.horizontalAdvance(piece.text);
    total += statusSpacing * std::max<qsizetype>(0, line_.pieces.size() - 1);
    // Negative when the text is wider than the widget, so a line that is too long is cut equally
    // at both ends.
    double x = (width() - total) / 2;
    // drawText with a point takes the baseline, not the top, hence the ascent added to the centred
    // top edge.
    const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    const double opacity = isDown() ? 0.6 : 1.0;
    for (const emoji::Piece& piece : line_.pieces) {
        p.setPen(withOpacity(piece.color, opacity));
        p.drawText(QPointF(x, baseline), piece.text);
        x += metrics.horizontalAdvance(piece.text) + statusSpacing;
    }
}

// --- bursts ---

// Draws the bursts over the keys; never takes the pointer.
class EmojiPage::BurstLayer : public QWidget {
public:
    BurstLayer(EmojiPage* page, FrameTicker& ticker) : QWidget(page), page_(page), ticker_(ticker) {
        // The layer lies over the whole page, so without this the keys and the mode control would
        // get no clicks.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // There is one start time per emoji: a second tap restarts that burst, while bursts of
    // different emojis run side by side.
    void play(const QString& emoji) {
        starts_[emoji] = ticker_.now();
        ticker_.run(this, [this](double now) {
            // Repaints before checking the ages, so the tick that finds all bursts finished still
            // wipes their last frame. Finished entries stay in the hash and draw nothing, as their
            // opacity is 0.
            update();
            for (double start : std::as_const(starts_))
                if (now - start < burstDuration())
                    return true;
            return false;
        });
        update();
    }
    std::optional<double> start(const QString& emoji) const {
        if (!starts_.contains(emoji))
            return std::nullopt;
        return starts_.value(emoji);
    }
    // Replaces the running time for all started bursts alike; an emoji that was never played still
    // shows none.
    void freeze(double elapsed) {
        frozen_ = elapsed;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(notchFont(burstPoints));
        const QFontMetricsF metrics(p.font());
        const double now = ticker_.now();
        for (auto it = starts_.cbegin(); it != starts_.cend(); ++it) {
            // Looked up when painting, so a burst follows its key if the page is resized while it
            // plays.
            EmojiKey* key = page_->key(it.key());
            if (!key)
                continue;
            const double elapsed = frozen_ ? *frozen_ : now - it.value();
            // Geometry is relative to the page, and the layer covers exactly the page's rect, so
            // the point needs no mapping.
            const QPointF centre = QRectF(key->geometry()).center();
            const double w = metrics.horizontalAdvance(it.key());
            for (int i = 0; i < 3; ++i) {
                const BurstMotion m = burstMotion(i, elapsed);
                if (m.opacity <= 0)
                    continue;
                p.setOpacity(m.opacity);
                // Shifts by half the text's width and height to centre the glyph on the moving
                // point. With ascent 14 and height 18 the baseline lies 5 below that point.
                p.drawText(QPointF(centre.x() + m.dx - w / 2, centre.y() + m.dy + metrics.ascent() - metrics.height() / 2),
                           it.key());
            }
        }
    }

private:
    EmojiPage* page_;
    FrameTicker& ticker_;
    QHash<QString, double> starts_;
    std::optional<double> frozen_;
};

// --- EmojiPage ---

EmojiPage::EmojiPage(PageContext context, QWidget* parent, FrameTicker* ticker)
    : NotchPage(std::move(context), parent), ticker_(ticker ? *ticker : FrameTicker::shared()),
      lastStatus_(state().emojiStatus()) {
    setObjectName(QStringLiteral("emojiPage"));

    title_ = sendpages::plainLabel(notchFont(16, QFont::Bold, FontDesign::rounded), Qt::white, this);
    title_->setText(tr("Send an emoji"));
    hint_ = sendpages::plainLabel(notchFont(11.5), Palette::secondaryText(), this);
    hint_->setText(tr("Tap one and it pops up on %1's screen ♡").arg(partnerName(state())));

    // The store callback below keeps its own copy of this, as it outlives the constructor.
    const Settings settings = state().store().defaults();
    modeControl_ = makeSmallSegmented<EmojiMode>(
        {EmojiMode::notch, EmojiMode::fullScreen}, emoji::storedMode(settings),
        [](const EmojiMode& mode) { return label(mode); },
        [settings](const EmojiMode& mode) { emoji::storeMode(settings, mode); }, ControlColors::palette(), this,
        [](const EmojiMode& mode) {
            return mode == EmojiMode::notch ? QStringLiteral("chevron.down")
                                            : QStringLiteral("arrow.up.left.and.arrow.down.right");
        });
    modeControl_->setObjectName(QStringLiteral("emojiMode"));

    // Created in palette order, which layoutContent turns into grid positions by index.
    for (const QString& emoji : emoji::palette()) {
        auto* key = new EmojiKey(emoji, ticker_, this);
        connect(key, &QAbstractButton::clicked, this, [this, emoji] { send(emoji); });
        keys_.append(key);
    }
    arrowKeysMoveAmong(QList<QWidget*>(keys_.begin(), keys_.end()), columns);
    status_ = new EmojiStatusButton(this);
    status_->setObjectName(QStringLiteral("emojiStatus"));
    connect(status_, &QAbstractButton::clicked, this, [this] {
        if (!status_->line().sendBack.isEmpty())
            send(status_->line().sendBack);
    });
    bursts_ = new BurstLayer(this, ticker_);

    // Without this the age in the status line would stand still until the next outbox change or
    // tap.
    minutes_ = new MinuteTicker(clock(), this);
    connect(minutes_, &MinuteTicker::minuteChanged, this, &EmojiPage::refresh);
    minutes_->start();

    AppState* s = &state();
    for (auto signal : {&AppState::myOutboxChanged, &AppState::partnerOutboxChanged, &AppState::savedOutboxChanged})
        connect(s, signal, this, &EmojiPage::statusMaybeChanged);

    // Comes last because both calls use the child widgets, which must exist by now.
    layoutContent();
    refresh();
}

// The scheduled callback captures this page, so it must not fire after the page is gone.
EmojiPage::~EmojiPage() { cancelClearing(); }

// Null for an emoji outside the palette, which callers must expect: the partner's emoji need not
// be one of the keys.
EmojiKey* EmojiPage::key(const QString& emoji) const {
    for (EmojiKey* key : keys_)
        if (key->emoji() == emoji)
            return key;
    return nullptr;
}

std::optional<double> EmojiPage::burstStart(const QString& emoji) const { return bursts_->start(emoji); }

void EmojiPage::freezeBursts(double elapsed) { bursts_->freeze(elapsed); }

void EmojiPage::send(QString emoji) {
    // By value: the status line that hands it in is rebuilt while the emoji goes out.
    const EmojiMode mode = emoji::storedMode(state().store().defaults());
    state().sendEmoji(emoji, mode);
    // Drops a timer left from the previous emoji. If that one was delivered 2 s ago, its timer
    // would otherwise remove the new outline after only 1 s.
    cancelClearing();
    lastSent_ = emoji;
    taps_[emoji] += 1;
    // An emoji sent back from the status line may have no key; it is sent all the same, just
    // without a burst.
    if (key(emoji))
        bursts_->play(emoji);
    refresh();
}

// Acts only on the change to delivered. Further signals while it stays delivered do not push the 3
// s back, and a page opened on a delivered emoji starts no timer, since the constructor records
// the status it finds.
void EmojiPage::statusMaybeChanged() {
    const DeliveryStatus status = state().emojiStatus();
    const bool changed = status != lastStatus_;
    lastStatus_ = status;
    if (changed && status == DeliveryStatus::delivered)
        startClearing();
    refresh();
}

void EmojiPage::startClearing() {
    // Keeps at most one timer pending, as clearTimer_ holds a single id.
    cancelClearing();
    clearTimer_ = clock().schedule(clearDelay, Clock::Kind::Continuous, [this] {
        // Zeroed first: the timer has fired, so isClearing() must be false and a later cancel must
        // not use the old id.
        clearTimer_ = 0;
        lastSent_.reset();
        refresh();
    });
}

void EmojiPage::cancelClearing() {
    if (clearTimer_)
        clock().cancel(clearTimer_);
    // 0 means no timer is pending, so calling this twice does no harm.
    clearTimer_ = 0;
}

// Derives everything shown from the current state, so it can be called at any time after
// construction, even when nothing has changed. The layout comes last because a new status text has
// another width.
void EmojiPage::refresh() {
    for (EmojiKey* key : keys_)
        key->setLastSent(lastSent_ && *lastSent_ == key->emoji());
    const auto newest = emoji::latest(state().myOutbox(), state().partnerOutbox());
    status_->setLine(emoji::statusLine(lastSent_, state().emojiStatus(), newest, partnerName(state()),
                                       emoji::minuteStart(clock().now())));
    layoutContent();
}

void EmojiPage::resizeEvent(QResizeEvent*) { layoutContent(); }

// Places all children from the page's size and their size hints. It must run after a resize and
// after each change of the status line.
void EmojiPage::layoutContent() {
    const QRectF content = QRectF(rect()).adjusted(sendpages::cardPadding, sendpages::cardPadding, -sendpages::cardPadding,
                                                   -sendpages::cardPadding);
    // Header: the title and hint on the left, the mode control on the right, aligned at the top.
    const QSize control = modeControl_->sizeHint();
    modeControl_->setGeometry(int(content.right() - control.width()), int(content.top()), control.width(),
                              control.height());
    const int textWidth = int(content.width() - control.width() - 8);
    const int titleHeight = title_->sizeHint().height();
    title_->setGeometry(int(content.left()), int(content.top()), textWidth, titleHeight);
    hint_->setGeometry(int(content.left()), int(content.top()) + titleHeight + 2, textWidth,
                       hint_->sizeHint().height());

    // The grid, centred in the whole content area.
    const double columnWidth = (content.width() - gridSpacing * (columns - 1)) / columns;
    // Division rounded up: 14 keys give 20 / 7 = 2 rows, and a 15th would open a third.
    const int rows = int((keys_.size() + columns - 1) / columns);
    const double gridHeight = rows * EmojiKey::height + (rows - 1) * gridSpacing;
    const double top = content.top() + (content.height() - gridHeight) / 2;
    for (int i = 0; i < keys_.size(); ++i) {
        // Key 9 lands in row 1, column 2, both counted from 0.
        const int row = i / columns, column = i % columns;
        const QRectF r(content.left() + column * (columnWidth + gridSpacing), top + row * (EmojiKey::height + gridSpacing),
                       columnWidth, EmojiKey::height);
        // Each key is rounded from its exact position, so rounding errors do not add up along a
        // row.
        keys_[i]->setGeometry(r.toRect());
    }

    // The status line at the bottom, centred.
    const QSize line = status_->sizeHint();
    // Never wider than the content, so a long partner name cannot push the line over the card's
    // padding.
    const int lineWidth = std::min(line.width(), int(content.width()));
    status_->setGeometry(int(content.center().x() - lineWidth / 2.0), int(content.bottom()) - line.height(), lineWidth,
                         line.height());
    // Covers the page rather than the grid, since a burst rises 40 above its key's centre and may
    // leave the grid; raising the layer keeps it in front of the keys.
    bursts_->setGeometry(rect());
    bursts_->raise();
}

void EmojiPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    fillCard(p, QRectF(rect()), Palette::card());
}

} // namespace vm
