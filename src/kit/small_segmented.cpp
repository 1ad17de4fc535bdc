/*
 * Paints a row of capsule buttons and turns mouse and keyboard input into a choice among them.
 * Geometry comes from optionRect, which painting, hit testing and the focus ring share, so they
 * agree on where an option lies. A click or a confirming key ends in pressPaintedButton, which
 * updates the selection and then emits the signal. Selection and hover changes give the options'
 * animated values new targets, and animate keeps repaints coming while paintEvent reads those
 * values at the ticker's current time.
 */
#include "kit/small_segmented.h"

#include "kit/focus_ring.h"
#include "kit/fonts.h"
#include "kit/shapes.h"
#include "kit/symbols.h"
#include "kit/tickers.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vm {
namespace {

const Spring selectionSpring{0.2, 0.85, 0};
constexpr double hoverFade = 0.12;
constexpr double labelPoints = 12;
constexpr double symbolPoints = 10.5;
// optionWidth reserves these distances and paintEvent steps over the same ones, so the label stays
// inside its capsule.
constexpr double padding = 12;
constexpr double symbolGap = 5;

QFont labelFont() {
    return notchFont(labelPoints, QFont::DemiBold, FontDesign::rounded);
}

} // namespace

// A null ticker falls back to the shared one. The ticker is held by reference, so it must outlive
// the widget. Both animation vectors take their length from options_, which works because options_
// is declared before them in the class.
SmallSegmented::SmallSegmented(QList<Option> options, const ControlColors& colors, QWidget* parent,
                               FrameTicker* ticker)
    : QWidget(parent), options_(std::move(options)), colors_(colors),
      ticker_(ticker ? *ticker : FrameTicker::shared()), selectedness_(options_.size()),
      hoveredness_(options_.size()) {
    // Without tracking, move events arrive only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    drawsOwnFocusRing(this);
    exposePaintedButtons(this);
}

// The ring starts on the selected option, or on the first when selection_ is -1, wherever the
// arrows had left it before.
void SmallSegmented::focusInEvent(QFocusEvent*) {
    cursor_ = std::max(0, selection_);
    update();
}

void SmallSegmented::keyPressEvent(QKeyEvent* event) {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: cursor_ = std::clamp(cursor_ + (rtl && event->key() == Qt::Key_Left ? 1 : -1), 0, count() - 1); break;
    case Qt::Key_Right:
    case Qt::Key_Down: cursor_ = std::clamp(cursor_ + (rtl && event->key() == Qt::Key_Right ? -1 : 1), 0, count() - 1); break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (cursor_ >= 0 && cursor_ < count())
            pressPaintedButton(cursor_);
        break;
    default: QWidget::keyPressEvent(event); return;
    }
    update();
}

// Mouse and keyboard both end here. The selection changes before the signal goes out, so a slot
// that calls selection() reads the new index.
void SmallSegmented::pressPaintedButton(int index) {
    setSelection(index);
    emit selected(index);
}

// Rounded up so the capsules start at whole x positions. A label 40.3 wide gives 24 + 40.3 = 64.3,
// so 65; a symbol adds 12.6 + 5, giving 81.9, so 82.
double SmallSegmented::optionWidth(int index) const {
    const Option& o = options_[index];
    double w = 2 * padding + QFontMetricsF(labelFont()).horizontalAdvance(o.label);
    if (!o.symbol.isEmpty())
        w += symbols::size(symbolPoints).width() + symbolGap;
    return std::ceil(w);
}

// Adds up the options before this one: with widths 65 and 82, option 2 starts at 65 + 6 + 82 + 6 =
// 159. The index must be in range, as the list is read unchecked.
QRectF SmallSegmented::optionRect(int index) const {
    double x = 0;
    for (int i = 0; i < index; ++i)
        x += optionWidth(i) + spacing;
    const double top = (height() - optionHeight) / 2;
    return {x, top, optionWidth(index), optionHeight};
}

QSize SmallSegmented::sizeHint() const {
    double w = 0;
    for (int i = 0; i < count(); ++i)
        w += optionWidth(i) + (i ? spacing : 0);
    return {static_cast<int>(std::ceil(w)), static_cast<int>(optionHeight)};
}

void SmallSegmented::setSelection(int index) {
    if (index < -1 || index >= count())
        index = -1;
    const double now = ticker_.now();
    // Nothing to animate from while the control isn't on screen yet.
    const bool first = !isVisible();
    const int before = std::exchange(selection_, index);
    // Both the option that lost the check and the one that gained it are reported; -1 and a
    // repeated selection report nothing.
    for (int changed : {before, index})
        if (changed >= 0 && before != index)
            paintedButtonChanged(this, changed);
    for (int i = 0; i < count(); ++i) {
        // Comparing targets rather than current values leaves a running spring undisturbed when
        // the same option is chosen again.
        const double target = i == index ? 1.0 : 0.0;
        if (first)
            selectedness_[i].jump(target);
        else if (selectedness_[i].target() != target)
            selectedness_[i].setTarget(target, now, selectionSpring);
    }
    animate();
}

void SmallSegmented::setHovered(int index) {
    if (index == hovered_)
        return;
    hovered_ = index;
    const double now = ticker_.now();
    for (int i = 0; i < count(); ++i) {
        const double target = i == index ? 1.0 : 0.0;
        if (hoveredness_[i].target() != target)
            hoveredness_[i].setTarget(target, now, hoverFade, TimingCurve::easeOut());
    }
    animate();
}

void SmallSegmented::animate() {
    update();
    // Returns true while a spring or fade is still running. The repaint comes before the check, so
    // the settled state is painted too.
    ticker_.run(this, [this](double now) {
        update();
        for (int i = 0; i < count(); ++i)
            if (selectedness_[i].isAnimating(now) || hoveredness_[i].isAnimating(now))
                return true;
        return false;
    });
}

int SmallSegmented::optionAt(const QPointF& pos) const {
    // The capsule is the button's hit shape.
    for (int i = 0; i < count(); ++i)
        if (capsule(optionRect(i)).contains(pos))
            return i;
    return -1;
}

void SmallSegmented::mouseMoveEvent(QMouseEvent* e) {
    setHovered(optionAt(e->position()));
}

// No move event follows once the pointer is outside, so the hover has to be cleared here.
void SmallSegmented::leaveEvent(QEvent*) {
    setHovered(-1);
}

void SmallSegmented::mousePressEvent(QMouseEvent* e) {
    pressed_ = e->button() == Qt::LeftButton ? optionAt(e->position()) : -1;
}

// A click needs the left button pressed and released on the same option; sliding off before the
// release cancels it.
void SmallSegmented::mouseReleaseEvent(QMouseEvent* e) {
    const int index = optionAt(e->position());
    const bool click = e->button() == Qt::LeftButton && index >= 0 && index == pressed_;
    pressed_ = -1;
    if (!click)
        return;
    pressPaintedButton(index);
}

void SmallSegmented::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double now = ticker_.now();
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const QColor white(Qt::white);
    for (int i = 0; i < count(); ++i) {
        const QRectF r = optionRect(i);
        const double sel = std::clamp(selectedness_[i].value(now), 0.0, 1.0);
        const double hov = std::clamp(hoveredness_[i].value(now), 0.0, 1.0);
        // Hover is mixed in first and selection over it, so the hover tint fades out as an option
        // becomes selected.
        p.fillPath(capsule(r), mix(mix(colors_.cardRaised, colors_.control, hov), colors_.pink, sel));
        const QColor ink = mix(mix(colors_.secondaryText, withOpacity(white, 0.85), hov), white, sel);

        const Option& o = options_[i];
        double x = r.left() + padding;
        if (!o.symbol.isEmpty()) {
            const double w = symbols::size(symbolPoints).width();
            symbols::draw(p, o.symbol, QPointF(x + w / 2, r.center().y()), symbolPoints, ink, QFont::Bold);
            x += w + symbolGap;
        }
        p.setFont(font);
        p.setPen(ink);
        // Centres the text's full height: with ascent 12 and descent 4 the baseline sits 4 below
        // the centre, so the text spans 8 above to 8 below.
        const double baseline = r.center().y() + (metrics.ascent() - metrics.descent()) / 2;
        p.drawText(QPointF(x, baseline), o.label);
    }
    if (showsFocusRing(this) && cursor_ >= 0 && cursor_ < count())
        // Inside the capsule, which fills the control's height: white, as the chosen one is pink.
        paintFocusRing(p, optionRect(cursor_).adjusted(2.5, 2.5, -2.5, -2.5), optionHeight / 2 - 2.5, Qt::white);
}

} // namespace vm
