#include "notch/effect/splash_window.h"

#include "notch/effect/emoji_effect.h"
#include "kit/tickers.h"

#include <QPaintEvent>
#include <QPainter>

namespace vm {

SplashWindow* SplashWindow::open(const QRectF& screen, EmojiEffect& effect, FrameTicker* ticker) {
    auto* w = new SplashWindow(screen, effect, ticker);
    w->show();
    return w;
}

SplashWindow::SplashWindow(const QRectF& screen, EmojiEffect& effect, FrameTicker* ticker)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                  Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                  Qt::NoDropShadowWindowHint),
      effect_(effect), ticker_(ticker ? *ticker : FrameTicker::shared()) {
    setObjectName(QStringLiteral("splash"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Velmarin splash"));
    setGeometry(screen.toAlignedRect());
    connect(&effect_.glyphs(), &Splash::glyphsChanged, this, [this] {
        if (isVisible() && !ticker_.isRunning(this))
            ticker_.run(this, [this](double) { return frame(); });
    });
}

SplashWindow::~SplashWindow() { ticker_.stop(this); }

QRegion SplashWindow::glyphRegion(double now) const {
    QRegion region;
    for (const Splash::Glyph& g : effect_.glyphs().glyphs()) {
        const QRectF box = glyphBox(g.floater, g.floater.start, now - g.shownAt);
        if (!box.isEmpty())
            region += box.toAlignedRect();
    }
    return region;
}

bool SplashWindow::frame() {
    const QRegion now = glyphRegion(effect_.now());
    // Repaint where glyphs were (to erase) and where they are now; never the whole screen.
    lastDamage_ = now + drawn_;
    drawn_ = now;
    if (!lastDamage_.isEmpty())
        update(lastDamage_);
    return !effect_.glyphs().glyphs().isEmpty();
}

void SplashWindow::paintGlyphs(QPainter& p, const QRect& clip) {
    const double now = effect_.now();
    for (const Splash::Glyph& g : effect_.glyphs().glyphs()) {
        const QRectF box = glyphBox(g.floater, g.floater.start, now - g.shownAt);
        if (box.isEmpty() || !box.intersects(clip))
            continue;
        paintGlyph(p, cache_, g.floater, g.floater.start, now - g.shownAt);
    }
}

void SplashWindow::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : event->region())
        p.fillRect(r, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paintGlyphs(p, event->rect());
}

void SplashWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ticker_.run(this, [this](double) { return frame(); });
}

void SplashWindow::hideEvent(QHideEvent* event) {
    ticker_.stop(this);
    QWidget::hideEvent(event);
}

PourLayer::PourLayer(EmojiEffect& effect, QWidget* parent, FrameTicker* ticker)
    : QWidget(parent), effect_(effect), ticker_(ticker ? *ticker : FrameTicker::shared()) {
    setObjectName(QStringLiteral("pours"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&effect_, &EmojiEffect::poursChanged, this, &PourLayer::poursChanged);
    poursChanged();
}

PourLayer::~PourLayer() { ticker_.stop(this); }

void PourLayer::setAnchor(QPointF anchor) {
    if (anchor == anchor_)
        return;
    anchor_ = anchor;
    update();
}

void PourLayer::poursChanged() {
    if (!effect_.pours().isEmpty() && isVisible() && !ticker_.isRunning(this))
        ticker_.run(this, [this](double) { return frame(); });
}

QRegion PourLayer::glyphRegion(double now) const {
    QRegion region;
    for (const EmojiEffect::Pour& pour : effect_.pours())
        for (const Floater& f : pour.floaters) {
            const QRectF box = glyphBox(f, anchor_, now - pour.startedAt);
            if (!box.isEmpty())
                region += box.toAlignedRect();
        }
    return region;
}

bool PourLayer::frame() {
    const QRegion now = glyphRegion(effect_.now());
    const QRegion damage = now + drawn_;
    drawn_ = now;
    if (!damage.isEmpty())
        update(damage);
    return !effect_.pours().isEmpty() || !drawn_.isEmpty();
}

void PourLayer::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double now = effect_.now();
    for (const EmojiEffect::Pour& pour : effect_.pours())
        for (const Floater& f : pour.floaters) {
            const QRectF box = glyphBox(f, anchor_, now - pour.startedAt);
            if (!box.isEmpty() && box.intersects(event->rect()))
                paintGlyph(p, cache_, f, anchor_, now - pour.startedAt);
        }
}

void PourLayer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    poursChanged();
}

void PourLayer::hideEvent(QHideEvent* event) {
    ticker_.stop(this);
    QWidget::hideEvent(event);
}

} // namespace vm
