/*
 * Draws the small onboarding indicators: spinner, step dots, symbols, app icon and switch. Each
 * paints itself from its current state within a fixed size hint. Only the spinner is animated: it
 * takes its phase from the ticker's time, both when it plans its next frame and when it paints.
 * The switch never moves on a click; it emits the wanted position and waits for setOn().
 */
#include "onboarding/controls/indicators.h"

#include "kit/shapes.h"
#include "kit/symbols.h"
#include "kit/tickers.h"
#include "onboarding/controls/onboarding_look.h"
#include "onboarding/scenes/device_layer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace vm {

Spinner::Spinner(bool small, QWidget* parent, FrameTicker* ticker)
    : QWidget(parent), small_(small), ticker_(ticker ? *ticker : FrameTicker::shared()) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks on the spinner reach whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize Spinner::sizeHint() const {
    return small_ ? QSize(16, 16) : QSize(32, 32);
}

void Spinner::showEvent(QShowEvent*) {
    // The spokes step twelve times a second: a frame at each step, none in between.
    ticker_.run(this, [this](double now) {
        // The next frame is due at the next twelfth of a second: at 10.30, 10.30 * 12 = 123.6, so
        // step 124 comes at about 10.333.
        update();
        // (A frame a hair before a step, by rounding, counts as on it.)
        ticker_.restUntil(this, (std::floor(now * spokes + 1e-6) + 1) / spokes);
        return true;
    });
}

void Spinner::hideEvent(QHideEvent*) {
    ticker_.stop(this);
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double side = std::min(r.width(), r.height());
    const QPointF c = r.center();
    // Uses the same rounding allowance as showEvent(), so a frame that wakes a hair early paints
    // the new step and not the old one. At 10.30 the lead is 123 % 12 = 3.
    const int lead = static_cast<int>(std::floor(ticker_.now() * spokes + 1e-6)) % spokes;
    const double inner = side * 0.24, outer = side * 0.48, width = side * (small_ ? 0.11 : 0.08);
    // Its twelve pictures are kept: stroking twelve rounded spokes cost more than the copy.
    static DeviceLayers steps(2 * spokes);
    // The cache is shared by all spinners, so the key holds the size as well as the step: lead 3
    // gives 7 when small and 6 when regular, and the keys run from 0 to 23.
    steps.draw(p, QRectF(rect()), quint64(lead) << 1 | (small_ ? 1 : 0), [&](QPainter& l) {
        for (int i = 0; i < spokes; ++i) {
            // Steps since this spoke led; adding spokes keeps the remainder from going negative.
            // With lead 3, spoke 3 has age 0 and alpha 0.70, while spoke 4 has age 11 and alpha of
            // about 0.20.
            const int age = (lead - i + spokes) % spokes;
            QColor col(0, 0, 0);
            col.setAlphaF(static_cast<float>(0.15 + 0.55 * (1 - age / double(spokes))));
            l.setPen(QPen(col, width, Qt::SolidLine, Qt::RoundCap));
            // The quarter turn back puts spoke 0 at the top; as y grows downwards, rising indexes
            // run clockwise.
            const double a = i * 2 * M_PI / spokes - M_PI / 2;
            l.drawLine(c + QPointF(std::cos(a), std::sin(a)) * inner, c + QPointF(std::cos(a), std::sin(a)) * outer);
        }
    });
}

ProgressDots::ProgressDots(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ProgressDots::setDots(int count, int current) {
    if (count == count_ && current == current_)
        return;
    count_ = count;
    current_ = current;
    // The width depends on the count, so the layout must ask for the size hint again.
    updateGeometry();
    update();
}

QSize ProgressDots::sizeHint() const {
    // Three dots need 3 * 6 + 2 * 6 = 30. No dots would give -6, which is raised to 0.
    return {std::max(0, count_ * 6 + (count_ - 1) * 6), 6};
}

void ProgressDots::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double y = height() / 2.0;
    for (int i = 0; i < count_; ++i) {
        QColor col = i == current_ ? QColor(0, 0, 0, 217) : onboardingSecondaryText();
        // Scales the colour's own alpha instead of replacing it, so any translucency it has is
        // kept.
        if (i != current_)
            col.setAlphaF(col.alphaF() * 0.35f);
        p.setBrush(col);
        // Centres fall at 3, 15, 27 and so on, which leaves 6 between dots of radius 3 and fills
        // the hinted width exactly.
        p.drawEllipse(QPointF(3 + i * 12, y), 3, 3);
    }
}

SymbolIcon::SymbolIcon(const QString& symbol, double points, QWidget* parent)
    : QWidget(parent), symbol_(symbol), points_(points) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolIcon::sizeHint() const {
    // The symbol's width sets both sides; its height is not considered.
    const int side = static_cast<int>(std::ceil(symbols::size(points_).width()));
    return {side, side};
}

void SymbolIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    symbols::draw(p, symbol_, QRectF(rect()).center(), points_, onboardingPink());
}

AppIcon::AppIcon(double size, QWidget* parent) : QWidget(parent), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize AppIcon::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

void AppIcon::paint(QPainter& p, const QRectF& rect) {
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        // The aligned rectangle is the smallest whole-number one that contains rect, so a
        // fractional rect may be slightly exceeded.
        icon.paint(&p, rect.toAlignedRect());
        return;
    }
    // The app's mark: a white heart on a pink tile.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A 100-wide rect leaves a tile 88 wide, with a corner radius of 19.8 and a heart of 44 points
    // set slightly below the centre.
    const QRectF tile = rect.adjusted(rect.width() * 0.06, rect.height() * 0.06, -rect.width() * 0.06,
                                      -rect.height() * 0.06);
    QLinearGradient g(tile.topLeft(), tile.bottomLeft());
    g.setColorAt(0, QColor(255, 105, 140));
    g.setColorAt(1, onboardingPink());
    p.fillPath(continuousRoundedRect(tile, tile.width() * 0.225), g);
    symbols::draw(p, QStringLiteral("heart.fill"), tile.center() + QPointF(0, tile.height() * 0.02),
                  tile.width() * 0.5, Qt::white);
    p.restore();
}

void AppIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()));
}

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Without this, setChecked() would be ignored and setOn() would have no effect.
    setCheckable(true);
    exposeClickedCheck(this);
    // The click has left the checked state as it was, so its opposite is the position asked for.
    connect(this, &QAbstractButton::clicked, this, [this] { emit flipped(!isChecked()); });
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.fillPath(capsule(track), on ? onboardingPink() : QColor(0, 0, 0, 40));
    // At the hinted 38 by 22 the track is 36 by 20 and the knob 16 across, its left edge at 3 when
    // off and 19 when on.
    const double d = track.height() - 4;
    const QRectF knob(on ? track.right() - 2 - d : track.left() + 2, track.top() + 2, d, d);
    p.setPen(QPen(QColor(0, 0, 0, 30), 0.5));
    p.setBrush(Qt::white);
    p.drawEllipse(knob);
}

} // namespace vm
