/*
 * Paints a single row that cross-fades between a closed look, with an avatar at the left and a
 * wing at the right, and an open one with two names, a status pill and a gear. evaluate() turns
 * the app state and the clock's time into wing_ and status_ and starts the springs and fades that
 * go with a change; minute ticks and state signals lead to it. setOpen() drives the cross-fade.
 * Both end in animate(), which gives frame() to the ticker, and frame() asks for repaints while
 * something moves. The painted-button methods describe the same elements to assistive technology.
 */
#include "notch/notch_header.h"

#include "model/calendar.h"
#include "model/constants.h"
#include "model/text.h"
#include "kit/control_colors.h"
#include "kit/focus_ring.h"
#include "kit/fonts.h"
#include "kit/heartbeat.h"
#include "notch/notch_view.h"
#include "kit/shapes.h"
#include "kit/symbols.h"
#include "kit/tickers.h"
#include "kit/time_ago.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLocale>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace vm {

namespace {

constexpr Spring moodSpring{0.35, 0.6, 0};
constexpr double moodGone = 0.00001;

// How long a leaving mood takes to first reach nothing. It stays gone from then on: the spring's
// swing back would otherwise bring a speck of it back over what took its place.
double moodGoneAfter() {
    // Found once, on the first call, by stepping along the spring 1/240 s at a time until its
    // value is down to moodGone. The limit of 5 s ends the loop even for a spring that never gets
    // there.
    static const double after = [] {
        const SpringMotion leave{1, 0, moodGone, moodSpring};
        double t = 0;
        while (t < 5 && leave.value(t) > moodGone)
            t += 1.0 / 240;
        return t;
    }();
    return after;
}

QRectF scaledAbout(const QRectF& r, double scale) {
    const QPointF c = r.center();
    return {c.x() - r.width() * scale / 2, c.y() - r.height() * scale / 2, r.width() * scale, r.height() * scale};
}

// One line at its ideal size, starting at `x`, vertically centred on `centreY`.
void drawLine(QPainter& p, const QFont& font, const QString& text, double x, double centreY) {
    const QFontMetricsF m(font);
    p.setFont(font);
    p.drawText(QPointF(x, centreY + (m.ascent() - m.descent()) / 2), text);
}

} // namespace

// --- StatusPill ------------------------------------------------------------------------------

QStringList StatusPill::lines(const AppState::PartnerStatus& status, const QString& partnerName, Date now) {
    // The lines run from the fullest to the shortest, an order choose() relies on. The first one
    // also serves as the element's accessible name, whichever line is painted.
    const QString name = partnerName.toLower();
    if (const auto* asleep = std::get_if<AppState::PartnerStatus::Asleep>(&status.value)) {
        const QString ago = timeAgo(asleep->since, now, true);
        return {QCoreApplication::translate("NotchHeader", "💤 %1's computer is asleep · %2").arg(name, ago), QCoreApplication::translate("NotchHeader", "💤 computer asleep · %1").arg(ago), QCoreApplication::translate("NotchHeader", "💤 asleep")};
    }
    // std::get throws if the value holds another alternative, so a new kind of status needs its
    // own branch above this line.
    const auto& hidden = std::get<AppState::PartnerStatus::Hidden>(status.value);
    if (!hidden.until)
        return {QCoreApplication::translate("NotchHeader", "🙈 %1 hid the notch for now").arg(name), QCoreApplication::translate("NotchHeader", "🙈 hid the notch"), QCoreApplication::translate("NotchHeader", "🙈 hiding")};
    const QString time = shortTime(*hidden.until).toLower();
    return {QCoreApplication::translate("NotchHeader", "🙈 %1's hiding till %2").arg(name, time), QCoreApplication::translate("NotchHeader", "🙈 hiding till %1").arg(time), QCoreApplication::translate("NotchHeader", "🙈 hiding")};
}

QFont StatusPill::font() { return notchFont(11.5, QFont::Medium, FontDesign::rounded); }

double StatusPill::idealWidth(const QString& line) {
    // Rounded up and padded on both sides: a text 80.3 wide asks for 81 plus twice the padding.
    return std::ceil(QFontMetricsF(font()).horizontalAdvance(line)) + 2 * padding;
}

int StatusPill::choose(const QStringList& lines, double width) {
    for (int i = 0; i < lines.size(); ++i)
        if (idealWidth(lines[i]) <= width)
            return i;
    // When nothing fits, the last line is used all the same, so the pill can be wider than the
    // width offered. An empty list would give -1, which is why paint() returns early on one.
    return static_cast<int>(lines.size()) - 1;
}

double StatusPill::maxWidth(double notchWidth) {
    // A notch 180 wide leaves 290 - 90 - 42 = 158 points; from 496 on the result is 0.
    return std::max(0.0, 290 - notchWidth * 0.5 - 28 - 8 - 6);
}

QRectF StatusPill::paint(QPainter& p, const QStringList& lines, double width, double right, double centreY,
                         double opacity) {
    if (lines.isEmpty())
        return {};
    const QString& line = lines[choose(lines, width)];
    // The right edge stays fixed and the pill grows leftward to its line's ideal width, not to the
    // width offered.
    const QRectF pill(right - idealWidth(line), centreY - height / 2, idealWidth(line), height);
    p.save();
    p.setOpacity(p.opacity() * opacity);
    p.fillPath(capsule(pill), Palette::cardRaised());
    p.setPen(withOpacity(Qt::white, 0.75));
    drawLine(p, font(), line, pill.left() + padding, centreY);
    p.restore();
    return pill;
}

// --- PartnerAvatar ---------------------------------------------------------------------------

void PartnerAvatar::paint(QPainter& p, const QRectF& rect, const QImage& photo, const QString& partnerName) {
    p.save();
    QPainterPath circle;
    circle.addEllipse(rect);
    p.setClipPath(circle);
    if (!photo.isNull()) {
        // Fill the circle with the aspect ratio kept: the centre square of the photo.
        const double side = std::min(photo.width(), photo.height());
        // A photo of 400 × 300 gives a side of 300 and a source starting at (50, 0), so 50 pixels
        // are cut from each side.
        const QRectF source((photo.width() - side) / 2, (photo.height() - side) / 2, side, side);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect, photo, source);
    } else {
        p.fillRect(rect, Palette::pink());
        // A whole first character: half an emoji or a flag, or a letter without its accent,
        // would draw as a box.
        const QString initial = firstGrapheme(partnerName).toLower();
        p.setPen(Qt::white);
        p.setFont(notchFont(rect.height() * 0.55, QFont::DemiBold));
        p.drawText(rect, Qt::AlignCenter, initial);
    }
    p.setClipping(false);
    p.setPen(QPen(withOpacity(Qt::white, 0.15), 0.5));
    p.setBrush(Qt::NoBrush);
    // Half the pen's width inward, so that the outer edge of the ring falls on the circle's edge
    // and not outside the rectangle.
    p.drawEllipse(rect.adjusted(0.25, 0.25, -0.25, -0.25));
    p.restore();
}

// --- NotchHeaderView -------------------------------------------------------------------------

NotchHeaderView::RightWing NotchHeaderView::rightWing(const Outbox& partner, bool showsMoodWord, Date now) {
    // Being away outranks a mood, and ends at the very moment awayUntil is reached. The word stays
    // unset both when the setting is off and when the mood has no word.
    if (partner.awayUntil && *partner.awayUntil > now)
        return {RightWing::Kind::away, {}, {}};
    if (partner.mood) {
        std::optional<QString> word;
        if (showsMoodWord)
            if (auto w = moodWord(*partner.mood))
                word = w->toLower();
        return {RightWing::Kind::mood, *partner.mood, word};
    }
    return {};
}

NotchHeaderView::NotchHeaderView(AppState& state, QSizeF notchSize, Clock& clock, FrameTicker& ticker,
                                 QWidget* parent)
    : QWidget(parent), state_(state), notchSize_(notchSize), clock_(clock), ticker_(ticker),
      minutes_(new MinuteTicker(clock, this)) {
    setObjectName(QStringLiteral("notchHeader"));
    setAttribute(Qt::WA_TransparentForMouseEvents); // the names and the gear take clicks only while open
    connect(minutes_, &MinuteTicker::minuteChanged, this, [this] { evaluate(); });
    for (auto signal : {&AppState::partnerOutboxChanged, &AppState::showsMoodWordChanged,
                        &AppState::partnerPhotoChanged})
        connect(&state_, signal, this, [this] { evaluate(); });
    // Nobody sees the texts while the ticker is paused (the screen locked or blank): no minute
    // wakes then, and they catch up on return.
    connect(&ticker_, &FrameTicker::pausedChanged, this, [this](bool paused) {
        if (paused) {
            minutes_->stop();
        } else {
            minutes_->start();
            evaluate();
        }
    });
    // pausedChanged tells only of later changes, so the state at construction has to be read here.
    if (!ticker_.isPaused())
        minutes_->start();
    evaluate();
    // evaluate() may just have started the spring for a mood that was already set; the jump shows
    // that mood at full size from the start.
    wingScale_.jump(1);
    exposePaintedButtons(this);
    drawsOwnFocusRing(this);
}

QString NotchHeaderView::paintedButtonName(int index) const {
    const QString partner = state_.pairing().partnerName.toLower();
    switch (index) {
    case gear:
        //: The gear in the open notch's header, as a screen reader names it.
        return QCoreApplication::translate("NotchHeader", "Settings");
    case avatar: return partner;
    case wing:
        switch (wing_.kind) {
        case RightWing::Kind::away: return QCoreApplication::translate("NotchHeader", "away");
        case RightWing::Kind::mood: return wing_.word ? wing_.emoji + u' ' + *wing_.word : wing_.emoji;
        case RightWing::Kind::heart:
            //: The beating heart of the closed notch, as a screen reader names it.
            return QCoreApplication::translate("NotchHeader", "heart");
        }
        return {};
    case names: {
        const QString me = state_.store().defaults().string(QStringLiteral("myName")).value_or(QString()).toLower();
        //: The two names in the open notch's header (mine, then the partner's), as a screen reader reads them.
        return QCoreApplication::translate("NotchHeader", "%1 and %2").arg(me, partner);
    }
    case status: return status_.value(0);
    default: return {};
    }
}

bool NotchHeaderView::paintedButtonShown(int index) const {
    switch (index) {
    case avatar:
    case wing: return !open_;
    case status: return open_ && !status_.isEmpty();
    default: return open_;
    }
}

QAccessible::Role NotchHeaderView::paintedButtonRole(int index) const {
    switch (index) {
    case gear: return QAccessible::Button;
    case avatar: return QAccessible::Graphic;
    default: return QAccessible::StaticText;
    }
}

QRectF NotchHeaderView::paintedButtonRect(int index) const {
    const double cy = height() / 2.0;
    switch (index) {
    case gear: return gearRect();
    case avatar: return QRectF(10, cy - avatarSize / 2, avatarSize, avatarSize);
    case wing: return QRectF(width() - NotchLayout::wingWidth(wing_.word.has_value()), 0,
                             NotchLayout::wingWidth(wing_.word.has_value()), height());
    case names: return QRectF(rowPadding, 0, std::max(0.0, namesEnd() - rowPadding), height());
    // The status element covers the room offered to the pill, which can be wider than the pill
    // drawn in it. Its width is held at 0 when the names reach as far as the gear.
    default: {
        const double right = gearRect().left() - 8;
        const double left = std::max(namesEnd(), right - StatusPill::maxWidth(notchSize_.width()));
        return QRectF(left, cy - StatusPill::height / 2, std::max(0.0, right - left), StatusPill::height);
    }
    }
}

NotchHeaderView::~NotchHeaderView() = default;

void NotchHeaderView::evaluate() {
    evaluatedAt_ = clock_.now();
    // The tests below compare this new wing with the old one still in wing_, so wing_ must not be
    // assigned before they and the reading of the old name are done.
    const RightWing wing = rightWing(state_.partnerOutbox(), state_.showsMoodWord(), evaluatedAt_);
    // The mood appears by a scale from (almost) nothing, springing on every new mood.
    if (wing.kind == RightWing::Kind::mood && (wing_.kind != wing.kind || wing_.emoji != wing.emoji)) {
        // This runs for a new emoji or a mood after something else; a mood whose word alone
        // changed keeps its scale.
        wingScale_.jump(0.00001);
        wingScale_.setTarget(1, ticker_.now(), moodSpring);
    }
    // ... and leaves by the same scale and fade, to whatever takes its place.
    if (wing_.kind == RightWing::Kind::mood && wing.kind != RightWing::Kind::mood && isVisible()) {
        // wing_ still holds the old mood here. A hidden view skips this, as nobody would see the
        // mood shrink.
        leavingMood_ = wing_;
        moodLeftAt_ = ticker_.now();
    } else if (wing.kind == RightWing::Kind::mood) {
        // A mood that follows a mood springs in at once, so nothing may still be leaving beside
        // it. wing_ and leavingMood_ are thus never both moods to paint.
        leavingMood_.reset();
    }
    if (wing.kind == RightWing::Kind::heart && wing_.kind != wing.kind)
        beatStart_ = ticker_.now();
    // The local `wing` hides the element index of the same name, hence this->wing. The names are
    // taken before and after the assignments so that assistive technology hears of a text only
    // when it really changed.
    const QString wingBefore = paintedButtonName(this->wing);
    const QString statusBefore = status_.value(0);
    wing_ = wing;
    const auto status = AppState::partnerStatus(state_.partnerOutbox(), evaluatedAt_);
    status_ = status ? StatusPill::lines(*status, state_.pairing().partnerName, evaluatedAt_) : QStringList{};
    if (paintedButtonName(this->wing) != wingBefore)
        paintedTextChanged(this, this->wing, wingBefore);
    if (status_.value(0) != statusBefore)
        paintedTextChanged(this, this->status, statusBefore);
    // Needs the new status_, and must come before animate() so that a fade it starts finds frames
    // running.
    updateStatusSlot();
    animate();
    update();
}

void NotchHeaderView::updateStatusSlot() {
    const bool shown = open_ && !status_.isEmpty();
    // Keeps the last lines that were not empty: when the status ends, the pill still has its text
    // to fade out with.
    if (!status_.isEmpty())
        shownStatus_ = status_;
    const double target = shown ? 1 : 0;
    // Compares targets, not present values, so an evaluation in the middle of a fade does not
    // start the fade again.
    if (statusOpacity_.target() == target)
        return;
    if (isVisible())
        statusOpacity_.setTarget(target, ticker_.now(), fadeLength, TimingCurve::easeOut());
    else
        statusOpacity_.jump(target);
}

double NotchHeaderView::statusOpacity() const { return std::clamp(statusOpacity_.value(ticker_.now()), 0.0, 1.0); }

std::optional<double> NotchHeaderView::leavingMoodScale() const {
    if (!leavingMood_)
        return std::nullopt;
    const SpringMotion leave{1, 0, moodGone, moodSpring};
    const double age = ticker_.now() - moodLeftAt_;
    // A leaving mood goes through three stages: it shrinks along the spring, then stays at
    // moodGone from the first time it gets there, and gives nothing once the spring has settled.
    // frame() keeps running through the first two, while leavingMoodRect() already reports nothing
    // in the second.
    if (leave.isSettled(age))
        return std::nullopt;
    if (age >= moodGoneAfter())
        return moodGone;
    return std::max(moodGone, leave.value(age));
}

std::optional<QRectF> NotchHeaderView::leavingMoodRect() const {
    const auto scale = leavingMoodScale();
    if (!scale || *scale <= moodGone)
        return std::nullopt;
    return scaledAbout(moodStack(*leavingMood_).rect, *scale);
}

QRectF NotchHeaderView::wingReach() const {
    const double cy = height() / 2.0;
    const double right = width() - 12;
    switch (wing_.kind) {
    case RightWing::Kind::away: {
        // The same sum paintWing() lays out: the symbol, a gap of 3 and the word. The two must
        // change together, or the wing would be held back for the wrong area.
        const double w = QFontMetricsF(awayFont()).horizontalAdvance(awayText()) + 3 + symbols::size(10).width();
        return QRectF(right - w, cy - 8, w, 16);
    }
    case RightWing::Kind::mood:
        // Follows the spring, so the rectangle is small while the mood grows in and briefly larger
        // than the stack if the spring overshoots 1.
        return scaledAbout(moodStack(wing_).rect, std::max(moodGone, wingScale_.value(ticker_.now())));
    case RightWing::Kind::heart:
        // As large as its beat makes it.
        return scaledAbout(heartBox(), heartbeatPeak());
    }
    return {};
}

bool NotchHeaderView::wingHeld() const {
    // What takes a leaving mood's place waits until the mood has shrunk out of its way.
    if (wing_.kind == RightWing::Kind::mood)
        return false;
    const auto leaving = leavingMoodRect();
    // Only an overlap holds the wing back, so a narrow one can appear while the mood is still
    // shrinking beside it.
    return leaving && leaving->intersects(wingReach());
}

std::optional<QRectF> NotchHeaderView::wingRect() const {
    if (wingHeld())
        return std::nullopt;
    return wingReach();
}

void NotchHeaderView::setOpen(bool open) {
    if (open == open_)
        return;
    open_ = open;
    openness_.setTarget(open ? 1 : 0, ticker_.now(), fadeLength, TimingCurve::easeOut());
    // Clicks and keyboard focus go with the open row. Focus is dropped on closing, since keys
    // would otherwise still arrive at a gear that is no longer shown.
    setAttribute(Qt::WA_TransparentForMouseEvents, !open);
    setFocusPolicy(open ? Qt::TabFocus : Qt::NoFocus);
    if (!open && hasFocus())
        clearFocus();
    // paintedButtonShown() depends on open_ for each index, so all elements are reported, and only
    // after open_ has its new value.
    for (int i = 0; i < elementCount; ++i)
        paintedButtonChanged(this, i);
    updateStatusSlot();
    animate();
}

void NotchHeaderView::setShowsSettings(bool shows) {
    if (shows == showsSettings_)
        return;
    // The flag is part of the key of openLayer_, so the repaint below draws the gear anew and does
    // not reuse the old picture.
    showsSettings_ = shows;
    paintedButtonChanged(this, gear);
    update();
}

void NotchHeaderView::showEvent(QShowEvent*) { animate(); }
void NotchHeaderView::hideEvent(QHideEvent*) { ticker_.stop(this); }

void NotchHeaderView::animate() {
    // A hidden view takes no frames. showEvent() calls this again, and frame() then finds out for
    // itself whether anything is still moving.
    if (!isVisible())
        return;
    ticker_.run(this, [this](double now) { return frame(now); });
}

bool NotchHeaderView::frame(double now) {
    // Frames only while something moves: the cross-fade, the mood's spring, or the heart's beat
    // while the closed row shows it (and not through the rest between beats; this frame paints
    // the rest's first moment).
    if (openness_.isAnimating(now) || wingScale_.isAnimating(now) || statusOpacity_.isAnimating(now) ||
        leavingMoodScale()) {
        // A heart held back by the leaving mood starts its beat when it shows.
        if (wing_.kind == RightWing::Kind::heart && wingHeld())
            beatStart_ = now;
        update();
        return true;
    }
    // The heart counts as beating as long as the closed row shows at all, also while it is partly
    // faded.
    const bool beating = wing_.kind == RightWing::Kind::heart && openness_.value(now) < 1;
    if (beating) {
        // Only the heart moves: its box at the beat's largest scale is all that changes. Woken
        // alone from a rest (nothing else takes frames), it paints in this turn of the event
        // loop rather than posting the paint to the next one: one wake for the frame, not two.
        // Beside other animations it joins their one repaint.
        const QRect box = heartBox().adjusted(-3, -3, 3, 3).toAlignedRect();
        if (ticker_.isTicking())
            update(box);
        else
            repaint(box);
    } else {
        // Paints the end values once after the last animation is over; the false returned below
        // then asks for no further frames.
        update();
    }
    return beating &&
           Heartbeat::keepBeating(ticker_, this, beatStart_, now, heartBox().width() * devicePixelRatioF());
}

QFont NotchHeaderView::awayFont() { return notchFont(11, QFont::Medium); }

QString NotchHeaderView::awayText() { return QCoreApplication::translate("NotchHeader", "away"); }

double NotchHeaderView::heartbeatPeak() {
    // Starts from 1 so that the box is never smaller than the heart at rest, even if every
    // keyframe lay below that.
    double peak = 1;
    for (const auto& keyframe : Heartbeat::track().keyframes())
        peak = std::max(peak, keyframe.value);
    return peak;
}

QRectF NotchHeaderView::heartBox() const {
    const double side = symbols::size(14).width();
    return QRectF(width() - 12 - side, height() / 2.0 - side / 2, side, side);
}

QRectF NotchHeaderView::gearRect() const {
    return QRectF(width() - rowPadding - gearSize, (height() - gearSize) / 2, gearSize, gearSize);
}

void NotchHeaderView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // The gear is the one element that can be activated, so these keys mean it without any choice
    // between elements. Other keys go to QWidget, which leaves them for the parent.
    if (open_ && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter))
        emit gearClicked();
    else
        QWidget::keyPressEvent(event);
}

// The gear is a button: the primary button pressed on it and released on it acts.
void NotchHeaderView::mousePressEvent(QMouseEvent* event) {
    gearPressed_ = open_ && event->button() == Qt::LeftButton && gearRect().contains(event->position());
    // A press outside the gear is ignored, so Qt passes it on to the parent widget.
    event->setAccepted(gearPressed_);
}

void NotchHeaderView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Cleared before the position is tested, so a release elsewhere cannot leave a press behind
    // for the next one. open_ is asked again because the row may have closed in between.
    const bool pressed = std::exchange(gearPressed_, false);
    if (pressed && open_ && gearRect().contains(event->position()))
        emit gearClicked();
}

void NotchHeaderView::paintEvent(QPaintEvent* event) {
    // Kept for paintClosed(), which skips the avatar when the area to repaint does not touch it.
    dirty_ = event->rect();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double now = ticker_.now();
    const double openness = openness_.value(now);
    if (openness < 1) {
        // The two opacities add up to 1: at an openness of 0.25 the closed row is painted at 0.75
        // and the open one at 0.25. At either end just one row is painted.
        p.setOpacity(1 - openness);
        paintClosed(p, now);
    }
    if (openness > 0) {
        p.setOpacity(openness);
        paintOpen(p, now);
        if (showsFocusRing(this))
            paintFocusRing(p, gearRect(), gearSize / 2 - 1);
    }
}

void NotchHeaderView::paintClosed(QPainter& p, double now) {
    const double h = height();
    const double cy = h / 2;
    const QRectF avatar(10, cy - avatarSize / 2, avatarSize, avatarSize);
    // (The heart's frames repaint only its own box, far from the avatar.)
    if (avatar.toAlignedRect().adjusted(-1, -1, 1, 1).intersects(dirty_)) {
        // The name belongs in the key because the avatar shows its initial when there is no photo;
        // the image's cacheKey() changes when the photo does.
        const QString avatarKey = QString::number(state_.partnerPhoto().cacheKey()) + state_.pairing().partnerName;
        avatarLayer_.draw(p, avatar.topLeft(), avatar.size(), avatarKey, [&](QPainter& l) {
            PartnerAvatar::paint(l, QRectF(0, 0, avatarSize, avatarSize), state_.partnerPhoto(),
                                 state_.pairing().partnerName);
        });
    }

    // What takes a leaving mood's place shows once the mood is out of its way.
    if (!wingHeld())
        paintWing(p, now);
    // Painted after the wing and whether or not the wing is held, since the leaving mood is what
    // holds it.
    if (const auto scale = leavingMoodScale())
        paintMood(p, *leavingMood_, *scale);
}

void NotchHeaderView::paintWing(QPainter& p, double now) {
    const double cy = height() / 2.0;
    const double right = width() - 12;
    switch (wing_.kind) {
    case RightWing::Kind::away: {
        const QFont f = awayFont();
        const QString text = awayText();
        const double tw = QFontMetricsF(f).horizontalAdvance(text);
        const double sw = symbols::size(10).width();
        // Laid out from the right: with a word 28 wide and a symbol 10 wide, x is 41 left of the
        // right limit, and the word starts 13 after x.
        const double x = right - tw - 3 - sw;
        const QColor c = withOpacity(Qt::white, 0.7);
        symbols::draw(p, QStringLiteral("moon.fill"), QPointF(x + sw / 2, cy), 10, c);
        p.setPen(c);
        drawLine(p, f, text, x + sw + 3, cy);
        break;
    }
    case RightWing::Kind::mood:
        paintMood(p, wing_, wingScale_.value(now));
        break;
    case RightWing::Kind::heart: {
        const QRectF box = heartBox();
        p.save();
        // Changes the painter, not the box, so the save and restore around it keep the beat from
        // reaching whatever is painted next.
        Heartbeat::apply(p, box, now - beatStart_);
        symbols::draw(p, QStringLiteral("heart.fill"), box.center(), 14, Palette::pink());
        p.restore();
        break;
    }
    }
}

NotchHeaderView::MoodStack NotchHeaderView::moodStack(const RightWing& wing) const {
    const double cy = height() / 2.0;
    const double right = width() - 12;
    MoodStack stack;
    // This one measurement serves the painting, the wing's reach and the leaving mood's rectangle,
    // so what holds the wing back is what is really drawn.
    stack.emojiWidth = QFontMetricsF(notchFont(13)).horizontalAdvance(wing.emoji);
    double wordWidth = 0;
    if (wing.word) {
        // The word shrinks to 0.75 of its size before it is cut short, within the wing.
        const double room = NotchLayout::wingWidth(true) - 12 - stack.emojiWidth - 3;
        stack.word = fitText(*wing.word, notchFont(11, QFont::Medium), room, 0.75);
        // The gap of 3 counts as part of the word: an emoji 16 wide and a word 30 wide make a
        // stack of 49, and an emoji alone one of 16.
        wordWidth = QFontMetricsF(stack.word.font).horizontalAdvance(stack.word.text) + 3;
    }
    const double total = stack.emojiWidth + wordWidth;
    stack.rect = QRectF(right - total, cy - 8, total, 16);
    return stack;
}

void NotchHeaderView::paintMood(QPainter& p, const RightWing& wing, double scale) {
    const QFont ef = notchFont(13);
    const MoodStack parts = moodStack(wing);
    const double ew = parts.emojiWidth;
    const FittedText& word = parts.word;
    const QRectF stack = parts.rect;
    p.save();
    // The spring can swing past its ends. The floor keeps the scale positive, as 0 would collapse
    // the drawing and a negative value would mirror it; the opacity below is capped at 1 for the
    // other end.
    const double s = std::max(0.00001, scale);
    // Moving the centre to the origin, scaling and moving back lets the stack grow and shrink
    // about its own middle.
    p.translate(stack.center());
    p.scale(s, s);
    p.translate(-stack.center());
    p.setOpacity(p.opacity() * std::clamp(s, 0.0, 1.0));
    // One layer is enough for the present and the leaving mood, since evaluate() never keeps both.
    // The picture is drawn at full size in the stack's own coordinates, where 8 is the middle of
    // its 16 points.
    moodLayer_.draw(p, stack.topLeft(), stack.size(), wing.emoji + u'|' + wing.word.value_or(QString()),
                    [&](QPainter& l) {
                        l.setPen(Qt::white);
                        drawLine(l, ef, wing.emoji, 0, 8);
                        if (wing.word) {
                            l.setPen(withOpacity(Qt::white, 0.85));
                            drawLine(l, word.font, word.text, ew + 3, 8);
                        }
                    });
    p.restore();
}

void NotchHeaderView::paintOpen(QPainter& painter, double now) {
    // The names and the gear change only with the names and the settings: kept as a picture.
    const QString key = QString::number(width()) + (showsSettings_ ? u'1' : u'0') + state_.pairing().partnerName +
                        state_.store().defaults().string(QStringLiteral("myName")).value_or(QString());
    openLayer_.draw(painter, QPointF(0, 0), QSizeF(size()), key, [this](QPainter& p) { paintOpenRow(p); });
    // The status slot, beside the gear, fading in and out on its own.
    const double opacity = std::clamp(statusOpacity_.value(now), 0.0, 1.0);
    // Tests shownStatus_ and not status_, which is already empty while the pill fades out.
    if (opacity <= 0 || shownStatus_.isEmpty())
        return;
    const double right = gearRect().left() - 8;
    // The smaller of the pill's limit and the room left by the names: with a limit of 158 and the
    // names ending 100 before the slot's right edge, 100 is offered and choose() may take a
    // shorter line.
    const double offered = std::min(StatusPill::maxWidth(notchSize_.width()), std::max(0.0, right - namesEnd()));
    StatusPill::paint(painter, shownStatus_, offered, right, height() / 2.0, opacity);
}

// Repeats the measuring of paintOpenRow() without drawing; a change of font, gap or limit there
// has to be made here too, or the pill could run into the names.
double NotchHeaderView::namesEnd() const {
    const QFontMetricsF m(notchFont(13, QFont::DemiBold));
    const double heartW = symbols::size(11).width();
    const QString myName = m.elidedText(
        state_.store().defaults().string(QStringLiteral("myName")).value_or(QString()).toLower(), Qt::ElideRight,
        namesMaxWidth - heartW - 8);
    const double x = rowPadding + m.horizontalAdvance(myName) + 4 + heartW + 4;
    const QString partner =
        m.elidedText(state_.pairing().partnerName.toLower(), Qt::ElideRight, std::max(0.0, rowPadding + namesMaxWidth - x));
    return x + m.horizontalAdvance(partner);
}

void NotchHeaderView::paintOpenRow(QPainter& p) {
    const double cy = height() / 2;
    // The names: mine, a heart, the partner's (cut short at its end), within 160 points.
    const QFont f = notchFont(13, QFont::DemiBold);
    const QFontMetricsF m(f);
    auto myName = state_.store().defaults().string(QStringLiteral("myName")).value_or(QString()).toLower();
    const double heartW = symbols::size(11).width();
    double x = rowPadding;
    // The 8 stands for the two gaps of 4 around the heart. With a limit of 160 and a heart 12
    // wide, my name may take 140; at that length x ends at rowPadding + 160 and the partner's name
    // has no room left, which the max below keeps from going negative.
    myName = m.elidedText(myName, Qt::ElideRight, namesMaxWidth - heartW - 8);
    p.setPen(Qt::white);
    drawLine(p, f, myName, x, cy);
    x += m.horizontalAdvance(myName) + 4;
    symbols::draw(p, QStringLiteral("heart.fill"), QPointF(x + heartW / 2, cy), 11, Palette::pink());
    x += heartW + 4;
    const QString partner =
        m.elidedText(state_.pairing().partnerName.toLower(), Qt::ElideRight, std::max(0.0, rowPadding + namesMaxWidth - x));
    p.setPen(Qt::white);
    drawLine(p, f, partner, x, cy);

    const QRectF gear = gearRect();
    symbols::draw(p, showsSettings_ ? QStringLiteral("gearshape.fill") : QStringLiteral("gearshape"), gear.center(),
                  16, showsSettings_ ? Palette::pink() : Palette::secondaryText());
}

} // namespace vm
