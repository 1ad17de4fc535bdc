#include "onboarding/story/onboarding_story.h"

#include "kit/animation.h"
#include "kit/fonts.h"
#include "kit/shadow.h"
#include "kit/shapes.h"
#include "kit/tickers.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vm {
namespace {

constexpr double cardTop = 46, cardSide = 22, cardBelow = 22, cardHeight = 236, textSide = 28;

// Draws wrapped text from `top`, returning the height used.
double drawWrapped(QPainter& p, const QString& text, const QFont& font, const QColor& color, double left,
                   double top, double width) {
    p.setFont(font);
    p.setPen(color);
    const QRectF bounds = p.boundingRect(QRectF(left, top, width, 1000), Qt::TextWordWrap | Qt::AlignLeft, text);
    p.drawText(QRectF(left, top, width, bounds.height()), Qt::TextWordWrap | Qt::AlignLeft, text);
    return bounds.height();
}

QRectF slideCard(const QRectF& rect) {
    return QRectF(rect.left() + cardSide, rect.top() + cardTop, rect.width() - 2 * cardSide, cardHeight);
}

// Where the scene is drawn within the card.
QRectF sceneArea(const QRectF& card) {
    return card.adjusted(12, 0, -12, 0);
}

void paintSlideBackground(QPainter& p, const QRectF& rect, Slide slide) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect, slideTint(slide));
    p.translate(rect.topLeft());
    const QRectF card = slideCard(QRectF(QPointF(0, 0), rect.size()));
    const QPainterPath cardShape = continuousRoundedRect(card, 22);
    drawShadow(p, cardShape, 14, QColor(90, 30, 50, 31), QPointF(0, 8));
    p.fillPath(cardShape, QColor(255, 255, 255, 140));

    QFont title = notchFont(25, QFont::ExtraBold, FontDesign::rounded);
    title.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
    const double textWidth = rect.width() - 2 * textSide;
    double y = card.bottom() + cardBelow;
    y += drawWrapped(p, slideTitle(slide), title, storyInk(), textSide, y, textWidth);
    y += 8;
    drawWrapped(p, slideMessage(slide), notchFont(13), storyMuted(), textSide, y, textWidth);
    p.restore();
}

// Copies the parts of `image` that `only` covers (painter coordinates; the image's top-left
// corner at `at`, on a whole device pixel, `scale` pixels a point), one device pixel for one, in
// bands (see paintInBands).
void copyParts(QPainter& p, const QImage& image, const QPointF& at, double scale, const QRegion& only) {
    const QRectF whole(at, QSizeF(image.size()) / scale);
    for (const QRect& r : only) {
        const QRectF part = QRectF(r) & whole;
        if (part.isEmpty())
            continue;
        const QRect source = QRectF((part.topLeft() - at) * scale, part.size() * scale).toAlignedRect() & image.rect();
        for (int y = source.top(); y <= source.bottom(); y += blitBandRows) {
            const QRectF band(source.left(), y, source.width(), std::min(blitBandRows, source.bottom() + 1 - y));
            p.drawImage(QRectF(at + band.topLeft() / scale, band.size() / scale), image, band);
        }
    }
}

// Draws all of `image` at the top-left corner of `area`: in one copy where the painter clips to
// one rectangle at most (such a copy never reaches Qt's thread pool), else in bands.
void drawWhole(QPainter& p, const QRectF& area, const QImage& image) {
    const QRegion system = p.paintEngine() ? p.paintEngine()->systemClip() : QRegion();
    if (system.rectCount() <= 1 && (!p.hasClipping() || p.clipRegion().rectCount() <= 1))
        p.drawImage(area.topLeft(), image);
    else
        paintInBands(p, area, blitBandRows, [&] { p.drawImage(area.topLeft(), image); });
}

// The density of what is really painted into: a widget rendered into a HiDPI picture (the
// gallery) reports its own ratio as the painter's device; the picture is the engine's.
double densityPaintedInto(QPainter& p) {
    const QPaintDevice* target = p.paintEngine() ? p.paintEngine()->paintDevice() : p.device();
    return target ? target->devicePixelRatioF() : 1.0;
}

// Makes `image` a new picture of `size` points at `dpr` unless it is one already; whether it did.
bool remade(QImage& image, const QSizeF& size, double dpr) {
    const QSize pixels(static_cast<int>(std::ceil(size.width() * dpr)), static_cast<int>(std::ceil(size.height() * dpr)));
    if (!image.isNull() && image.size() == pixels && image.devicePixelRatio() == dpr)
        return false;
    image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    return true;
}

// Whether `region` holds all of `r`: most often one of its few boxes does.
bool covers(const QRegion& region, const QRect& r) {
    if (r.isEmpty())
        return true;
    for (const QRect& box : region)
        if (box.contains(r))
            return true;
    return (QRegion(r) - region).isEmpty();
}

// The whole points of `r` (rounded inwards).
QRect within(const QRectF& r) {
    const int left = static_cast<int>(std::ceil(r.left())), top = static_cast<int>(std::ceil(r.top()));
    return {left, top, static_cast<int>(std::floor(r.right())) - left, static_cast<int>(std::floor(r.bottom())) - top};
}

// How far the card's rounded corners reach along its edges (see continuousRoundedRect: (1 + the
// smoothing) × the radius), a point more.
constexpr double cardCorner = 1.6 * 22 + 1;

void paintSlideScene(QPainter& p, const QRectF& rect, Slide slide, double t, double sceneStart,
                     const CharacterPictures& pictures, const QRegion* only) {
    const QRectF card = slideCard(rect);
    static QRectF shapeFor;
    static QPainterPath cardShape;
    if (card != shapeFor) {
        cardShape = continuousRoundedRect(card, 22);
        shapeFor = card;
    }
    const QTransform device = p.deviceTransform();
    // A repaint within the card, clear of its rounded corners, needs no clip to its shape (on
    // whole device pixels the straight edges hold nothing back), and one also clear of its
    // edges does not reach the border.
    bool clip = true;
    QRegion nearBorder;
    if (only) {
        const QRectF onDevice = device.mapRect(card);
        const bool whole = device.type() <= QTransform::TxScale && onDevice == QRectF(onDevice.toAlignedRect());
        static QRectF regionsFor;
        static bool regionsWhole = false;
        static QRegion clearOfCorners, clearOfBorder;
        if (card != regionsFor || whole != regionsWhole) {
            const double edge = whole ? 0 : 2;
            clearOfCorners = QRegion(within(card.adjusted(cardCorner, edge, -cardCorner, -edge))) +
                             QRegion(within(card.adjusted(edge, cardCorner, -edge, -cardCorner)));
            clearOfBorder = QRegion(within(card.adjusted(cardCorner, 2, -cardCorner, -2))) +
                            QRegion(within(card.adjusted(2, cardCorner, -2, -cardCorner)));
            regionsFor = card;
            regionsWhole = whole;
        }
        clip = !(*only - clearOfCorners).isEmpty();
        nearBorder = *only - clearOfBorder;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.save();
    if (clip)
        p.setClipPath(cardShape, Qt::IntersectClip);
    const QRectF scene = sceneArea(card);
    p.translate(scene.topLeft());
    const QRegion sceneOnly = only ? only->translated(-scene.topLeft().toPoint()) : QRegion();
    paintScene(p, scene.size(), slide, t, sceneStart, pictures, only ? &sceneOnly : nullptr);
    p.restore();
    // The card's border is the same ring on every frame and every slide: kept as a picture, it
    // is copied instead of stroked.
    static QImage border;
    const QRectF ring = card.adjusted(-1, -1, 1, 1);
    const double dpr = densityPaintedInto(p);
    if (remade(border, ring.size(), dpr)) {
        border.fill(Qt::transparent);
        QPainter l(&border);
        l.setRenderHint(QPainter::Antialiasing);
        l.setPen(QPen(QColor(255, 255, 255, 204), 1));
        l.setBrush(Qt::NoBrush);
        l.drawPath(continuousRoundedRectInset(card.translated(1 - card.left(), 1 - card.top()), 22, 0.5));
    }
    if (!only || dpr != std::round(dpr))
        drawWhole(p, ring, border);
    else if (!nearBorder.isEmpty())
        copyParts(p, border, ring.topLeft(), dpr, nearBorder);
    p.restore();
}

} // namespace

QRegion mergedRegion(std::vector<QRect> boxes, int most) {
    // Boxes that touch become one; then, while there are too many, the two whose union adds the
    // least area. A sprite's old and new boxes overlap, so most frames end with one box a sprite.
    auto area = [](const QRect& r) { return qint64(r.width()) * r.height(); };
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < boxes.size() && !merged; ++i)
            for (size_t j = i + 1; j < boxes.size() && !merged; ++j)
                if (boxes[i].intersects(boxes[j])) {
                    boxes[i] = boxes[i].united(boxes[j]);
                    boxes.erase(boxes.begin() + qsizetype(j));
                    merged = true;
                }
    }
    while (boxes.size() > size_t(std::max(1, most))) {
        size_t bi = 0, bj = 1;
        qint64 best = -1;
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                const qint64 added = area(boxes[i].united(boxes[j])) - area(boxes[i]) - area(boxes[j]);
                if (best < 0 || added < best) {
                    best = added;
                    bi = i;
                    bj = j;
                }
            }
        boxes[bi] = boxes[bi].united(boxes[bj]);
        boxes.erase(boxes.begin() + qsizetype(bj));
    }
    QRegion region;
    for (const QRect& box : boxes)
        region += box;
    return region;
}

void SlideBackground::draw(QPainter& p, const QRectF& rect, Slide slide, const QRegion* only) {
    const double dpr = densityPaintedInto(p);
    if (remade(image_, rect.size(), dpr) || slide != slide_) {
        image_.fill(slideTint(slide)); // opaque to its last pixel
        QPainter l(&image_);
        l.setRenderHint(QPainter::Antialiasing);
        l.setRenderHint(QPainter::TextAntialiasing);
        l.setRenderHint(QPainter::SmoothPixmapTransform);
        paintSlideBackground(l, QRectF(QPointF(0, 0), rect.size()), slide);
        slide_ = slide;
    }
    // Copied part by part only at a whole density, where the parts' places in points are whole
    // device pixels.
    if (!only || dpr != std::round(dpr)) {
        drawWhole(p, rect, image_);
        return;
    }
    // Opaque: copied, not blended.
    const QPainter::CompositionMode mode = p.compositionMode();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    copyParts(p, image_, rect.topLeft(), dpr, *only);
    p.setCompositionMode(mode);
}

void paintSlide(QPainter& p, const QRectF& rect, Slide slide, double t, double sceneStart,
                const CharacterPictures& pictures, SlideBackground* background, const QRegion* only) {
    // The tint, the card's shadow and glass and the texts stay while the scene moves.
    if (background)
        background->draw(p, rect, slide, only);
    else
        paintSlideBackground(p, rect, slide);
    paintSlideScene(p, rect, slide, t, sceneStart, pictures, only);
}

OnboardingStory::OnboardingStory(Clock& clock, FrameTicker* ticker, QWidget* parent)
    : QWidget(parent), clock_(clock), ticker_(ticker ? *ticker : FrameTicker::shared()) {
    setFixedWidth(columnWidth);
    setFocusPolicy(Qt::ClickFocus);
    setObjectName(QStringLiteral("onboardingStory"));
    setAttribute(Qt::WA_OpaquePaintEvent); // every frame covers the whole column
    sceneStart_ = now();
    // A reader hears the slide on screen: its title, then its text; the name follows the slide.
    connect(this, &OnboardingStory::indexChanged, this, &OnboardingStory::describe);
    describe();
}

void OnboardingStory::describe() {
    setAccessibleName(slideTitle(slide()));
    setAccessibleDescription(slideMessage(slide()));
}

OnboardingStory::~OnboardingStory() {
    disarm();
}

double OnboardingStory::transitionProgress() const {
    if (!outgoing_)
        return 1;
    const SpringMotion m{0, 0, 1, pageSpring};
    const double since = ticker_.now() - transitionStart_;
    return m.isSettled(since) ? 1 : std::clamp(m.value(since), 0.0, 1.0);
}

bool OnboardingStory::isAnimating() const {
    return ticker_.isRunning(this);
}

void OnboardingStory::page(int target) {
    forward_ = target >= index_;
    const int next = wrapSlideIndex(target);
    outgoing_ = index_;
    outgoingStart_ = sceneStart_;
    transitionStart_ = ticker_.now();
    index_ = next;
    sceneStart_ = now();
    shown_.reset();
    pending_.reset();
    update();
    // Every page change, by either road, restarts the countdown for the new slide (and wakes the
    // frames from a rest).
    if (isVisible()) {
        startFrames();
        arm();
    }
    emit indexChanged(index_);
}

void OnboardingStory::setIndex(int index) {
    const int next = wrapSlideIndex(index);
    if (next == index_)
        return;
    index_ = next;
    outgoing_.reset();
    sceneStart_ = now();
    shown_.reset();
    pending_.reset();
    update();
    if (isVisible()) {
        startFrames();
        arm();
    }
    emit indexChanged(index_);
}

void OnboardingStory::arm() {
    disarm();
    const int shownIndex = index_;
    timer_ = clock_.schedule(slideDelay(slideAt(shownIndex)), Clock::Kind::Continuous, [this] {
        timer_ = 0;
        page(index_ + 1);
    });
}

void OnboardingStory::disarm() {
    if (timer_)
        clock_.cancel(timer_);
    timer_ = 0;
}

void OnboardingStory::startFrames() {
    ticker_.run(this, [this](double at) {
        frame(at);
        return true;
    });
}

SceneLook OnboardingStory::lookAt(double t) const {
    return sceneLook(sceneArea(slideCard(QRectF(rect()))).size(), slide(), t, sceneStart_, devicePixelRatioF(),
                     pictures_);
}

QRect OnboardingStory::sceneToWidget(const QRectF& area) const {
    if (area.isEmpty())
        return {};
    const QRectF card = slideCard(QRectF(rect()));
    const QRectF inCard = area.translated(sceneArea(card).topLeft()) & card;
    return inCard.adjusted(-1, -1, 1, 1).toAlignedRect();
}

void OnboardingStory::frame(double at) {
    if (outgoing_) {
        if (transitionProgress() >= 1)
            outgoing_.reset(); // the push's last frame
        paintFrame(rect());
        return;
    }
    // Between pushes only the scene moves, and only the parts of it whose picture changed (by a
    // device pixel, or a step of a fade) are painted; while none would, the story rests until the
    // first frame that shows something new.
    if (!shown_) {
        paintFrame(sceneToWidget(QRectF(QPointF(0, 0), sceneArea(slideCard(QRectF(rect()))).size())));
        return;
    }
    const double t = now();
    SceneLook look = lookAt(t);
    std::vector<QRect> boxes;
    for (const QRectF& area : changedAreas(*shown_, look))
        if (const QRect box = sceneToWidget(area); !box.isEmpty())
            boxes.push_back(box);
    const QRegion changed = mergedRegion(std::move(boxes));
    const double refresh = screen() && screen()->refreshRate() > 0 ? screen()->refreshRate() : 60;
    // A part that showed anew on this frame and the one a frame before (not a wake from a rest
    // just before it) most likely will on the next: while one does, the look ahead (a look a
    // frame at least) waits for a frame that shows nothing new.
    quint32 parts = 0;
    if (!changed.isEmpty() && shown_->parts.size() == look.parts.size())
        for (size_t i = 0; i < look.parts.size() && i < 32; ++i)
            if (!(shown_->parts[i].key == look.parts[i].key))
                parts |= 1u << i;
    const double since = at - lastChanged_.at;
    const bool moving = (parts & lastChanged_.parts) != 0 && since > 0.5 / refresh && since < 1.5 / refresh;
    lastChanged_ = {at, parts};
    constexpr int lookAhead = 120; // frames
    int k = 1;
    while (!moving && k < lookAhead && changedAreas(look, lookAt(t + k / refresh)).empty())
        ++k;
    if (k > 1)
        ticker_.restUntil(this, at + (k - 0.5) / refresh);
    // The paint this frame asks for draws this moment with this look.
    if (changed.isEmpty()) {
        pending_.reset();
        return;
    }
    pending_ = Pending{t, std::move(look)};
    paintFrame(changed);
}

void OnboardingStory::paintFrame(const QRegion& region) {
    // Alone on the ticker, the frame is painted and put on screen in this turn of the event
    // loop: posting it to the next turn cost a wake of the loop (a write, a poll and a read) on
    // every frame. Beside other animations (the step column's fade, a screen fading in) it joins
    // their one repaint of the window.
    if (ticker_.othersWantFrames(this) || !isVisible())
        update(region);
    else
        repaint(region);
}

void OnboardingStory::showEvent(QShowEvent*) {
    // Shown again (also after a minimised window comes back): frames and countdown resume.
    shown_.reset();
    pending_.reset();
    startFrames();
    arm();
}

void OnboardingStory::hideEvent(QHideEvent*) {
    // Hidden or minimised: no frames and no paging until it shows again.
    ticker_.stop(this);
    disarm();
}

void OnboardingStory::changeEvent(QEvent* event) {
    // The kept backgrounds hold the slides' texts.
    if (event->type() == QEvent::LanguageChange) {
        for (auto& [index, background] : backgrounds_)
            background.clear();
        update();
    }
    QWidget::changeEvent(event);
}

void OnboardingStory::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    std::optional<Pending> pending = std::exchange(pending_, std::nullopt);
    const double t = pending ? pending->t : now();
    const QRectF r(rect());
    const double progress = transitionProgress();
    const bool pushing = outgoing_ && progress < 1;
    std::erase_if(backgrounds_, [&](const auto& b) { return b.first != index_ && !(pushing && b.first == *outgoing_); });
    if (pushing) {
        p.setClipRect(rect());
        const double dir = forward_ ? 1 : -1;
        paintSlide(p, r.translated(-dir * progress * r.width(), 0), slideAt(*outgoing_), t, outgoingStart_,
                   pictures_, &backgrounds_[*outgoing_]);
        paintSlide(p, r.translated(dir * (1 - progress) * r.width(), 0), slide(), t, sceneStart_, pictures_,
                   &backgrounds_[index_]);
        shown_.reset();
        return;
    }
    paintSlide(p, r, slide(), t, sceneStart_, pictures_, &backgrounds_[index_], &event->region());
    // Remember what is now on screen: each part whose area this paint covered shows its frame at t.
    SceneLook look = pending ? std::move(pending->look) : lookAt(t);
    if (shown_ && shown_->parts.size() == look.parts.size()) {
        for (size_t i = 0; i < look.parts.size(); ++i) {
            if (shown_->parts[i].key == look.parts[i].key)
                continue; // looks as it did
            const QRect was = sceneToWidget(shown_->parts[i].area), is = sceneToWidget(look.parts[i].area);
            if (covers(event->region(), was.united(is)))
                shown_->parts[i] = std::move(look.parts[i]);
        }
    } else if (covers(event->region(), sceneToWidget(QRectF(QPointF(0, 0), sceneArea(slideCard(r)).size())))) {
        shown_ = std::move(look);
    }
}

// Only the end of a drag acts: a press, a click or a movement too short to page leaves the slide
// and its countdown alone.
void OnboardingStory::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        pressAt_ = e->position();
}

void OnboardingStory::mouseReleaseEvent(QMouseEvent* e) {
    if (!pressAt_ || e->button() != Qt::LeftButton)
        return;
    const QPointF delta = e->position() - *pressAt_;
    pressAt_.reset();
    if (std::hypot(delta.x(), delta.y()) < dragMinimum)
        return;
    if (delta.x() < -dragThreshold)
        page(index_ + 1);
    else if (delta.x() > dragThreshold)
        page(index_ - 1);
}

void OnboardingStory::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Right)
        page(index_ + 1);
    else if (e->key() == Qt::Key_Left)
        page(index_ - 1);
    else
        QWidget::keyPressEvent(e);
}

} // namespace vm
