/*
 * Shows hover tips for marked widgets in one overlay. Enter and leave events start or cancel a
 * wait on the marked widget's side; when it ends, the tip is reported to the nearest layer up the
 * parent chain, which the host widget names in a dynamic property. The layer keeps one report per
 * source, lets tree order choose a winner and cross-fades bubbles on the frame ticker. A bubble's
 * place is worked out from its anchor at paint time, so nothing about positions is stored.
 */
#include "kit/notch_hint.h"

#include "kit/fonts.h"
#include "kit/shadow.h"
#include "kit/shapes.h"
#include "kit/tickers.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace vm {
namespace {

constexpr const char* layerProperty = "vm.hintLayer";
constexpr double fade = 0.15;

QFont bubbleFont() {
    return notchFont(11.5, QFont::Medium, FontDesign::rounded);
}

// Counts graphemes, not QChars, so an emoji built from several code points adds one character to
// the width estimate. An empty text gives 0.
int characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (finder.toNextBoundary() != -1)
        ++n;
    return n;
}

// The path of child indices from `root` down to `w`; empty when `w` is not below `root`.
QList<int> treePath(const QWidget* w, const QWidget* root) {
    QList<int> path;
    while (w && w != root) {
        const QObject* parent = w->parentWidget();
        if (!parent)
            return {};
        // The child list also follows stacking: raising or lowering a sibling changes these
        // indices, and with them which tip counts as later.
        path.prepend(static_cast<int>(parent->children().indexOf(const_cast<QWidget*>(w))));
        w = w->parentWidget();
    }
    // A null `w`, such as an anchor already destroyed, ends here too and gets the empty path.
    return w ? path : QList<int>{};
}

} // namespace

HintLayer* HintKey::layerFor(const QWidget* widget) {
    // The search starts at the widget itself and stops at the first named layer, so an inner host
    // takes the tips below it away from an outer one.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* layer = qvariant_cast<QObject*>(w->property(layerProperty)))
            return qobject_cast<HintLayer*>(layer);
    return nullptr;
}

NotchHint::NotchHint(QWidget* target, QString text, bool below, bool leading, Clock& clock)
    : QObject(target), target_(target), text_(std::move(text)), below_(below), leading_(leading), clock_(clock) {
    target->setAttribute(Qt::WA_Hover);
    target->installEventFilter(this);
}

NotchHint::~NotchHint() {
    if (wait_)
        clock_.cancel(wait_);
    // The layer holds its own copy of the tip, so it has to be withdrawn here or the bubble would
    // stay up.
    if (reportedTo_)
        reportedTo_->report(this, std::nullopt);
}

std::optional<Hint> NotchHint::hint() const {
    if (!shown_ || !target_)
        return std::nullopt;
    return Hint{text_, target_, below_, leading_};
}

void NotchHint::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    // While the tip is hidden hint() is none, so this only repeats the withdrawal; the new text
    // appears once the wait ends.
    publish();
}

bool NotchHint::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_) {
        switch (event->type()) {
        case QEvent::Enter:
            hoverChanged(true);
            break;
        case QEvent::Leave:
        // Hiding counts as leaving, so a tip does not outlast a widget hidden under the pointer.
        case QEvent::Hide:
            hoverChanged(false);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void NotchHint::hoverChanged(bool inside) {
    // Dropping the pending wait first keeps at most one alive: leaving after 0.3 s shows nothing,
    // and entering again starts the full 0.55 s anew.
    if (wait_) {
        clock_.cancel(wait_);
        wait_ = 0;
    }
    if (!inside) {
        setShown(false);
        return;
    }
    QPointer<NotchHint> self(this);
    wait_ = clock_.schedule(delay, Clock::Kind::Continuous, [self] {
        if (!self)
            return;
        // Cleared before showing, because this timer has fired and its id must not be cancelled
        // later.
        self->wait_ = 0;
        self->setShown(true);
    });
}

void NotchHint::setShown(bool shown) {
    if (shown == shown_)
        return;
    shown_ = shown;
    publish();
}

void NotchHint::publish() {
    // Looked up on each publish, since the target may have moved under another host. The layer
    // reported to before is then told to drop the tip, or both would show it.
    HintLayer* layer = HintKey::layerFor(target_);
    if (reportedTo_ && reportedTo_ != layer)
        reportedTo_->report(this, std::nullopt);
    reportedTo_ = layer;
    if (layer)
        layer->report(this, hint());
}

HintLayer::HintLayer(QWidget* host, const ControlColors& colors, FrameTicker* ticker)
    : QWidget(host), colors_(colors), ticker_(ticker ? *ticker : FrameTicker::shared()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    host->setProperty(layerProperty, QVariant::fromValue<QObject*>(this));
    host->installEventFilter(this);
    setGeometry(host->rect());
    raise();
}

HintLayer::~HintLayer() {
    // The host names its layer for the marked widgets below it; a gone layer must not stay named.
    QWidget* host = parentWidget();
    // A second layer on the same host overwrites the property, so it is cleared only while it
    // still names this one.
    if (host && qvariant_cast<QObject*>(host->property(layerProperty)) == this)
        host->setProperty(layerProperty, QVariant());
}

// A child added to the host is stacked above the layer, which therefore raises itself again.
// Events are only observed here and go on to the host.
bool HintLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (event->type() == QEvent::ChildAdded)
            raise();
    }
    return QWidget::eventFilter(watched, event);
}

void HintLayer::report(QObject* source, const std::optional<Hint>& hint) {
    // Removes the source's earlier report along with those whose source is gone, so a source has
    // at most one entry and its newest is last.
    reports_.erase(std::remove_if(reports_.begin(), reports_.end(),
                                  [&](const Report& r) { return !r.source || r.source == source; }),
                   reports_.end());
    if (hint)
        reports_.append({source, *hint});
    recombine();
}

void HintLayer::recombine() {
    // Tree order of the anchors decides which tip is "later".
    QList<Report> ordered = reports_;
    const QWidget* root = parentWidget();
    // Paths compare index by index: {0, 2} comes before {0, 2, 1}, and that before {1}, so a
    // nested widget's tip beats its ancestor's. The stable sort leaves equal paths in report
    // order, where the latest wins.
    std::stable_sort(ordered.begin(), ordered.end(), [&](const Report& a, const Report& b) {
        return treePath(a.hint.anchor, root) < treePath(b.hint.anchor, root);
    });
    std::optional<Hint> combined;
    for (const Report& r : ordered)
        if (r.hint.anchor)
            combined = HintKey::combine(combined, r.hint);
    // Stopping here keeps running fades and spares listeners a signal when a losing tip comes or
    // goes.
    if (combined == hint_)
        return;
    hint_ = combined;

    // The shown bubble fades out and a bubble of a new text fades in; the same text keeps its
    // bubble.
    const double now = ticker_.now();
    bool found = false;
    for (Bubble& b : bubbles_) {
        const bool current = hint_ && b.hint.text == hint_->text;
        if (current) {
            // Another widget with the same text takes over the bubble, which then moves to the new
            // anchor without fading.
            b.hint = *hint_;
            found = true;
        }
        b.opacity.setTarget(current ? 1.0 : 0.0, now, fade, TimingCurve::easeOut());
    }
    if (hint_ && !found) {
        Bubble b{*hint_, TweenValue(0)};
        b.opacity.setTarget(1.0, now, fade, TimingCurve::easeOut());
        bubbles_.append(b);
    }
    raise();
    animate();
    emit hintChanged();
}

void HintLayer::animate() {
    update();
    // Faded-out bubbles are erased only when no fade is running; until then painting skips them at
    // opacity 0.
    ticker_.run(this, [this](double now) {
        update();
        bool busy = false;
        for (const Bubble& b : bubbles_)
            busy = busy || b.opacity.isAnimating(now);
        if (!busy)
            bubbles_.erase(std::remove_if(bubbles_.begin(), bubbles_.end(),
                                          [&](const Bubble& b) { return b.opacity.value(now) <= 0; }),
                           bubbles_.end());
        return busy;
    });
}

HintPlacement HintLayer::placement(const QRectF& anchor, const QSizeF& overlay, const QString& text, bool below,
                                   bool leading) {
    // The estimate keeps the bubble about 4 points inside the overlay. Ten characters give 10 *
    // 6.4 + 22 = 86, so half is 43; in an overlay 200 wide, an anchor centred at 20 is moved to
    // 47, and one centred at 190 to 153.
    const double w = std::min(overlay.width() - 8, characterCount(text) * 6.4 + 22);
    const double half = w / 2;
    double x = leading ? anchor.left() + half : anchor.center().x();
    x = std::max(x, 4 + half);
    x = std::min(x, overlay.width() - half - 4); // last, so a too-narrow overlay favours the right
    // This is the bubble's centre, so the bubble straddles the anchor's edge rather than sitting
    // clear of it.
    const double y = below ? anchor.bottom() : anchor.top();
    return {QPointF(x, y), w};
}

QRectF HintLayer::bubbleRect(const HintPlacement& placement, const QString& text) {
    const QFontMetricsF m(bubbleFont());
    const QSizeF size(m.horizontalAdvance(text) + 20, m.height() + 10);
    return QRectF(placement.centre - QPointF(size.width() / 2, size.height() / 2), size);
}

void HintLayer::paintEvent(QPaintEvent*) {
    if (bubbles_.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double now = ticker_.now();
    const QFont font = bubbleFont();
    for (const Bubble& b : bubbles_) {
        const double opacity = std::clamp(b.opacity.value(now), 0.0, 1.0);
        // An anchor can be destroyed while its bubble fades out; there is then no place left to
        // draw it.
        if (opacity <= 0 || !b.hint.anchor)
            continue;
        // Mapped into the host, whose coordinates equal the layer's because the layer covers the
        // host's rect from its origin.
        const QRectF anchor(b.hint.anchor->mapTo(parentWidget(), QPointF(0, 0)), b.hint.anchor->size());
        const HintPlacement place = placement(anchor, size(), b.hint.text, b.hint.below, b.hint.leading);
        const QRectF r = bubbleRect(place, b.hint.text);
        const QPainterPath shape = capsule(r);
        p.setOpacity(opacity);
        drawShadow(p, shape, 8, QColor::fromRgbF(0, 0, 0, 0.45f), QPointF(0, 3));
        p.fillPath(shape, colors_.control);
        p.setPen(QPen(withOpacity(Qt::white, 0.1), 0.5));
        p.setBrush(Qt::NoBrush);
        // Inset by half the pen's width of 0.5, so the outline stays within the filled shape.
        p.drawPath(capsuleInset(r, 0.25));
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, b.hint.text);
    }
}

} // namespace vm
