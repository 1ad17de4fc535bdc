#include "onboarding/scenes/scene_painter.h"
#include "model/wave.h"

#include "model/constants.h"
#include "kit/characters.h"
#include "kit/animation.h"
#include "kit/fonts.h"
#include "kit/shapes.h"
#include "kit/symbols.h"
#include "kit/transitions.h"
#include "onboarding/controls/onboarding_look.h"
#include "onboarding/scenes/device_layer.h"
#include "onboarding/scenes/scene_motion.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QStaticText>

#include <algorithm>
#include <bit>
#include <memory>
#include <cmath>
#include <numbers>
#include <vector>

namespace vm {
namespace {

using scene::Sprite;

const QColor lightPink(255, 143, 171);
const QColor bubbleGrey(44, 44, 46);

// A black notch hanging from the top edge: square top corners, rounded bottom ones.
QPainterPath notchShape(const QRectF& rect, double radius) {
    // The last one is kept: the whispers' notch clips to it on every frame of its line.
    static QRectF lastRect;
    static double lastRadius = -1;
    static QPainterPath last;
    if (rect != lastRect || radius != lastRadius) {
        QPainterPath box;
        box.addRect(rect);
        last = continuousRoundedRect(rect.adjusted(0, -radius, 0, 0), radius).intersected(box);
        lastRect = rect;
        lastRadius = radius;
    }
    return last;
}

// Whether `rect` lies wholly inside `shape`, a point to spare on every side (so that no pixel
// it touches is cut by the shape's smoothed edge). The last few answers are kept.
bool holds(const QPainterPath& shape, double radius, const QRectF& rect) {
    struct Answer {
        QRectF bounds;
        double radius;
        QRectF rect;
        bool inside;
    };
    static std::vector<Answer> answers;
    const QRectF bounds = shape.boundingRect();
    for (const Answer& a : answers)
        if (a.bounds == bounds && a.radius == radius && a.rect == rect)
            return a.inside;
    if (answers.size() >= 8)
        answers.erase(answers.begin());
    answers.push_back({bounds, radius, rect, shape.contains(rect.adjusted(-1, -1, 1, 1))});
    return answers.back().inside;
}

// What a paint has to cover (scene coordinates): a part wholly outside it is not drawn, as the
// clip would hold all of it back anyway.
struct Within {
    const QRegion* region = nullptr;
    bool reaches(const QRectF& area) const {
        return !region || (!area.isEmpty() && region->intersects(area.toAlignedRect().adjusted(-1, -1, 1, 1)));
    }
};

// The box a sprite drawn `box` big about its centre covers (scene coordinates, a point around it
// for its smoothed edges); none while it is not to be seen.
QRectF spriteArea(const Sprite& s, QSizeF box) {
    if (s.opacity <= 0 || s.scale <= 0)
        return {};
    QTransform m;
    m.translate(s.centre.x(), s.centre.y());
    m.rotate(s.rotation);
    m.scale(s.scale, s.scale);
    return m.mapRect(QRectF(QPointF(-box.width() / 2, -box.height() / 2), box)).adjusted(-1, -1, 1, 1);
}

// Moves the painter onto the sprite (its centre at the origin); false, and nothing saved, when
// the sprite is not to be seen.
bool enterSprite(QPainter& p, const Sprite& s) {
    if (s.opacity <= 0 || s.scale <= 0)
        return false;
    p.save();
    p.setOpacity(p.opacity() * std::min(1.0, s.opacity));
    p.translate(s.centre);
    p.rotate(s.rotation);
    p.scale(s.scale, s.scale);
    return true;
}

void drawSymbol(QPainter& p, const QString& name, const Sprite& s, double points, const QColor& color,
                const Within& within = {}) {
    const QSizeF size = symbols::size(points);
    if (!within.reaches(spriteArea(s, size)) || !enterSprite(p, s))
        return;
    // The outline filled where the sprite put the origin (what symbols::draw does, less a save
    // and a move of the painter for each band).
    fillShape(p, QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), symbols::path(name, points), color);
    p.restore();
}

// The scene's fonts, each made once with its metrics and a small id: kept texts are keyed by the
// id, as serialising the font (QFont::key()) or measuring it again on every draw cost more than
// drawing the text.
struct SceneFont {
    QFont font;
    double height = 0;
    double ascent = 0;
    int id = 0;
};

const SceneFont& sceneFont(double points, QFont::Weight weight = QFont::Normal,
                           FontDesign design = FontDesign::standard) {
    struct Made {
        double points;
        QFont::Weight weight;
        FontDesign design;
        std::unique_ptr<SceneFont> font;
    };
    static std::vector<Made> made;
    for (const Made& m : made)
        if (m.points == points && m.weight == weight && m.design == design)
            return *m.font;
    auto font = std::make_unique<SceneFont>();
    font->font = notchFont(points, weight, design);
    const QFontMetricsF fm(font->font);
    font->height = fm.height();
    font->ascent = fm.ascent();
    font->id = static_cast<int>(made.size());
    made.push_back({points, weight, design, std::move(font)});
    return *made.back().font;
}

struct KeptTextKey {
    QString text;
    int font;
    QRgb color;
    double ratio, width, height;
    int flags;
    friend bool operator==(const KeptTextKey&, const KeptTextKey&) = default;
};
size_t qHash(const KeptTextKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.text, k.font, k.color, k.ratio, k.width, k.height, k.flags);
}

// The hints a kept picture is drawn with (smoothed, its edges not antialiased) while this lives,
// set and put back by hand rather than by saving the painter's whole state, and only where they
// differ: turning antialiasing on or off makes the raster engine set the painter's clip again
// (the card's rounded shape among it), which cost more than the picture. Drawing several kept
// pictures in a row under one of these leaves the hints alone for each.
class KeptPictureHints {
public:
    explicit KeptPictureHints(QPainter& p) : p_(p), was_(p.renderHints()) {
        if (!was_.testFlag(QPainter::SmoothPixmapTransform))
            p_.setRenderHint(QPainter::SmoothPixmapTransform);
        if (was_.testFlag(QPainter::Antialiasing))
            p_.setRenderHint(QPainter::Antialiasing, false);
    }
    ~KeptPictureHints() {
        if (!was_.testFlag(QPainter::SmoothPixmapTransform))
            p_.setRenderHint(QPainter::SmoothPixmapTransform, false);
        if (was_.testFlag(QPainter::Antialiasing))
            p_.setRenderHint(QPainter::Antialiasing);
    }
    KeptPictureHints(const KeptPictureHints&) = delete;
    KeptPictureHints& operator=(const KeptPictureHints&) = delete;

private:
    QPainter& p_;
    QPainter::RenderHints was_;
};

// Text drawn into `box` (at the painter's origin) as a kept picture: a colour emoji is a bitmap
// decoded and scaled down on every draw, far dearer than copying a picture. Kept at twice the
// device's density, so text that springs a little larger stays sharp.
void drawKeptText(QPainter& p, const QString& text, const QRectF& box, int flags, const SceneFont& font,
                  const QColor& color) {
    static QHash<KeptTextKey, QImage> kept;
    const double ratio = 2 * (p.device() ? p.device()->devicePixelRatioF() : 1.0);
    const KeptTextKey key{text, font.id, color.rgba(), ratio, box.width(), box.height(), flags};
    auto it = kept.find(key);
    if (it == kept.end()) {
        if (kept.size() >= 64)
            kept.clear();
        QImage image((box.size() * ratio).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter l(&image);
        l.setRenderHint(QPainter::Antialiasing);
        l.setRenderHint(QPainter::TextAntialiasing);
        l.setFont(font.font);
        l.setPen(color);
        l.drawText(QRectF(QPointF(0, 0), box.size()), flags, text);
        l.end();
        it = kept.insert(key, image);
    }
    // The picture's edges are transparent: unsmoothed, a turned one takes a span a row, not three.
    KeptPictureHints hints(p);
    p.drawImage(box.topLeft(), *it);
}

// The width of `text` in `font`, measured once: measuring a colour emoji loads (decodes) its
// bitmap.
double keptAdvance(const SceneFont& font, const QString& text) {
    static QHash<std::pair<int, QString>, double> kept;
    const std::pair<int, QString> key(font.id, text);
    auto it = kept.find(key);
    if (it == kept.end()) {
        if (kept.size() >= 256)
            kept.clear();
        it = kept.insert(key, QFontMetricsF(font.font).horizontalAdvance(text));
    }
    return *it;
}

// The box a text sprite is drawn in (drawText's), unscaled.
QSizeF textBox(const QString& text, const SceneFont& font) {
    return {keptAdvance(font, text) + 4, font.height};
}

void drawText(QPainter& p, const QString& text, const Sprite& s, const SceneFont& font, const QColor& color,
              const Within& within = {}) {
    if (!within.reaches(spriteArea(s, textBox(text, font))) || !enterSprite(p, s))
        return;
    const double w = keptAdvance(font, text);
    drawKeptText(p, text, QRectF(-w / 2 - 2, -font.height / 2, w + 4, font.height), Qt::AlignCenter, font, color);
    p.restore();
}

// The heart at the end of the notch row, beating on absolute time; `right` is its right edge.
double drawHeartbeat(QPainter& p, double right, double midY, double t, const Within& within = {}) {
    const double side = symbols::size(12).width();
    drawSymbol(p, QStringLiteral("heart.fill"), Sprite{{right - side / 2, midY}, scene::heartbeatScale(t)}, 12,
               storyPink(), within);
    return side;
}

// The partner's initial in its disc, at the left of a notch's row.
void drawNotchInitial(QPainter& p, const QRectF& row) {
    const double midY = row.center().y();
    const QRectF disc(row.left() + 11, midY - 8.5, 17, 17);
    p.setPen(Qt::NoPen);
    p.setBrush(lightPink);
    p.drawEllipse(disc);
    // The initial is laid out once: laying out and shaping it again cost more than the rest of
    // the row on every frame.
    static const QFont font = notchFont(9.5, QFont::Black, FontDesign::rounded);
    static QStaticText initial = [] {
        QStaticText text(QStringLiteral("p"));
        text.setTextFormat(Qt::PlainText);
        return text;
    }();
    p.setFont(font);
    p.setPen(Qt::white);
    static const QFontMetricsF fm(font);
    static const double width = fm.horizontalAdvance(initial.text()), height = fm.ascent() + fm.descent();
    p.drawStaticText(QPointF(disc.left() + (disc.width() - width) / 2, disc.top() + (disc.height() - height) / 2),
                     initial);
}

void fillNotch(QPainter& p, const QRectF& notch, const QPainterPath& shape) {
    fillShape(p, notch, shape, Qt::black);
}

// A notch's body: its black shape and the partner's initial in the row of its first 28 points
// (none, clipped to the shape or not). While it is `still`, a repaint of a part of the scene
// copies it from pictures kept at the device's pixels: the hearts, lines and moods moving over
// it repaint it on most frames. A whole paint (a push, whose every frame has the notch at
// another sub-pixel place) paints it.
enum class Initial { none, clipped, whole };
void drawNotchBody(QPainter& p, const QRectF& notch, double radius, Initial initial, const Within& within,
                   bool still = true) {
    static DeviceLayers bodies;
    const quint64 key = quint64(std::llround(radius * 64)) << 2 | static_cast<quint64>(initial);
    const auto paint = [&](QPainter& l) {
        const QPainterPath shape = notchShape(notch, radius);
        fillNotch(l, notch, shape);
        if (initial == Initial::none)
            return;
        l.save();
        if (initial == Initial::clipped)
            l.setClipPath(shape, Qt::IntersectClip);
        drawNotchInitial(l, QRectF(notch.left(), notch.top(), notch.width(), 28));
        l.restore();
    };
    if (within.region && still)
        bodies.draw(p, notch, key, paint, within.region);
    else
        paint(p);
}

// The notch of most slides, its row's `trailing` part drawn against its right.
void drawMockNotch(QPainter& p, QSizeF size, const Within& within,
                   const std::function<void(double right, double midY)>& trailing) {
    const QRectF notch(size.width() / 2 - 103, 0, 206, 28);
    if (!within.reaches(notch))
        return;
    drawNotchBody(p, notch, 13, Initial::whole, within);
    trailing(notch.right() - 11, notch.center().y());
}

// `image` scaled to `width` points at `scale` device pixels a point (its aspect kept), with the
// device ratio that draws it at that width; the last few are kept.
QImage scaledOnce(const QImage& image, double width, double scale) {
    struct Kept {
        qint64 key;
        int pixels;
        QImage image;
    };
    static std::vector<Kept> kept;
    const int pixels = std::max(1, static_cast<int>(std::lround(width * scale)));
    for (const Kept& k : kept)
        if (k.key == image.cacheKey() && k.pixels == pixels)
            return k.image;
    QImage scaled = image.scaledToWidth(pixels, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(pixels / width);
    if (kept.size() >= 8)
        kept.erase(kept.begin());
    kept.push_back({image.cacheKey(), pixels, scaled});
    return scaled;
}

QString characterName(Slide slide, bool bun, double e) {
    return (bun ? QStringLiteral("bun-") : QStringLiteral("pip-")) + scene::face(slide, bun, e);
}

// Where a character is drawn, its top-left corner on a whole device pixel: its slow bob then
// steps from pixel to pixel, and a frame in which it moved by less than one needs no painting.
QRectF characterBox(const QImage& img, QSizeF size, bool bun, double t, double ratio) {
    const double width = 92, height = 92.0 * img.height() / img.width();
    const QPointF c = bun ? scene::bunAnchor(size) + QPointF(0, scene::bunBob(t))
                          : scene::pipAnchor(size) + QPointF(0, scene::pipBob(t));
    return {std::round((c.x() - width / 2) * ratio) / ratio, std::round((c.y() - height / 2) * ratio) / ratio, width,
            height};
}

void drawCharacters(QPainter& p, QSizeF size, Slide slide, double t, double e, const CharacterPictures& pictures,
                    const Within& within) {
    if (!pictures)
        return;
    for (bool bun : {false, true}) {
        const QImage img = pictures(characterName(slide, bun, e));
        if (img.isNull() || img.width() <= 0 || !within.reaches(characterBox(img, size, bun, t, 1).adjusted(-1, -1, 1, 1)))
            continue;
        const QTransform device = p.deviceTransform();
        const double scale = device.m11();
        if (device.type() <= QTransform::TxScale && scale == device.m22() && (scale == 1 || scale == 2)) {
            // Scaled once to the device's pixels, then only copied on every frame, onto whole
            // pixels, band by band from the picture (no clip to set for each) and only the bands
            // the repaint reaches.
            const QRectF target = characterBox(img, size, bun, t, scale);
            const QPointF at = device.map(target.topLeft());
            const QPointF topLeft = device.inverted().map(QPointF(std::round(at.x()), std::round(at.y())));
            const QImage scaled = scaledOnce(img, target.width(), scale);
            for (int y = 0; y < scaled.height(); y += blitBandRows) {
                const int rows = std::min(blitBandRows, scaled.height() - y);
                const QRectF band(topLeft + QPointF(0, y / scale), QSizeF(scaled.width(), rows) / scale);
                if (within.reaches(band))
                    p.drawImage(band, scaled, QRectF(0, y, scaled.width(), rows));
            }
            continue;
        }
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (device.type() <= QTransform::TxScale && scale == device.m22() && scale > 0) {
            const QRectF target = characterBox(img, size, bun, t, scale);
            const QPointF at = device.map(target.topLeft());
            const QPointF topLeft = device.inverted().map(QPointF(std::round(at.x()), std::round(at.y())));
            const QImage scaled = scaledOnce(img, target.width(), scale);
            paintInBands(p, QRectF(topLeft, target.size()), blitBandRows, [&] { p.drawImage(topLeft, scaled); });
        } else {
            p.drawImage(characterBox(img, size, bun, t, 1), img);
        }
        p.restore();
    }
}

void paintLove(QPainter& p, QSizeF size, double t, double e, const Within& within) {
    drawMockNotch(p, size, within, [&](double right, double midY) { drawHeartbeat(p, right, midY, t, within); });
    drawSymbol(p, QStringLiteral("heart.fill"), scene::loveFlyingHeart(e, size), 22, storyPink(), within);
    for (int n = 0; n < 5; ++n)
        drawSymbol(p, QStringLiteral("heart.fill"), scene::lovePouringHeart(n, e, size), scene::lovePouringPoints(n),
                   n % 2 == 0 ? storyPink() : lightPink, within);
}

void paintWhisperStrip(QPainter& p, const QRectF& strip, double e) {
    const SceneFont& font = sceneFont(10.5, QFont::DemiBold, FontDesign::rounded);
    static const QString name = QStringLiteral("pip"), nameAndGap = name + QStringLiteral("  ");
    const QString line = QCoreApplication::translate("OnboardingScene", "lunch at 1? i'll bring dumplings 🥟");
    const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The layer is made again on every frame of the passing line: the same picture is reused.
    static QImage layer;
    const QSize pixels = (strip.size() * ratio).toSize();
    if (layer.size() != pixels || layer.devicePixelRatio() != ratio) {
        layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(ratio);
    }
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.setRenderHint(QPainter::TextAntialiasing);
        lp.setFont(font.font);
        double x = scene::whisperLineOffset(e);
        const int flags = Qt::AlignVCenter | Qt::AlignLeft; // on the same baseline
        const double nameWidth = keptAdvance(font, name);
        {
            KeptPictureHints hints(lp);
            drawKeptText(lp, name, QRectF(x, 0, nameWidth + 2, strip.height()), flags, font, storyPink());
            x += keptAdvance(font, nameAndGap);
            drawKeptText(lp, line, QRectF(x, 0, keptAdvance(font, line) + 2, strip.height()), flags, font, Qt::white);
        }
        // Fades in and out at the strip's ends.
        QLinearGradient mask(0, 0, strip.width(), 0);
        mask.setColorAt(0, Qt::transparent);
        mask.setColorAt(0.12, Qt::black);
        mask.setColorAt(0.88, Qt::black);
        mask.setColorAt(1, Qt::transparent);
        lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        lp.fillRect(QRectF(QPointF(0, 0), strip.size()), mask);
    }
    p.drawImage(strip.topLeft(), layer);
}

void paintConversation(QPainter& p, const QRectF& area, double e) {
    const SceneFont& font = sceneFont(10.5, QFont::Medium, FontDesign::rounded);
    const QString lines[3] = {QCoreApplication::translate("OnboardingScene", "lunch at 1? 🥟"), QCoreApplication::translate("OnboardingScene", "yes please!! ❤️"), QCoreApplication::translate("OnboardingScene", "see you soon 😘")};
    const double lineHeight = font.height + 8;
    double y = area.top() + 8;
    for (int k = 0; k < 3; ++k) {
        const bool mine = k == 1;
        const double a = scene::conversationLineAppearance(k, e);
        const double w = keptAdvance(font, lines[k]) + 16;
        const QRectF bubble(mine ? area.right() - 12 - w : area.left() + 12, y, w, lineHeight);
        y += lineHeight + 5;
        if (a <= 0)
            continue;
        p.save();
        p.setOpacity(p.opacity() * std::clamp(a, 0.0, 1.0));
        // Grows from the edge it hangs on.
        const QPointF anchor(mine ? bubble.right() : bubble.left(), bubble.center().y());
        const double scale = 0.8 + 0.2 * a;
        p.translate(anchor);
        p.scale(scale, scale);
        p.translate(-anchor);
        // While it fades, in bands: a capsule's round ends make many spans a row, and through
        // the notch's clip a whole translucent bubble's fill went to Qt's thread pool.
        fillShape(p, bubble, capsule(bubble), mine ? storyPink() : bubbleGrey);
        drawKeptText(p, lines[k], bubble, Qt::AlignCenter, font, Qt::white);
        p.restore();
    }
}

void paintWhispers(QPainter& p, QSizeF size, double t, double e, const Within& within) {
    const scene::WhisperNotch n = scene::whispersNotch(e);
    const QRectF notch(size.width() / 2 - n.width / 2, 0, n.width, n.height);
    if (!within.reaches(notch))
        return;
    // Until the conversation opens, the row's initial is at full strength: part of the body.
    drawNotchBody(p, notch, n.radius, n.open > 0 ? Initial::none : Initial::clipped, within,
                  (n.grow == 0 || n.grow == 1) && (n.open == 0 || n.open == 1));
    const QRectF row(notch.left(), 0, notch.width(), 28), strip(notch.left() + 13, 28, n.width - 26, 18);
    const double side = symbols::size(12).width();
    const bool initial = n.open > 0 && n.open < 1 && within.reaches(row);
    const bool heart = n.open < 1 &&
                       within.reaches(spriteArea(Sprite{{row.right() - 11 - side / 2, 14}, 1.2}, QSizeF(side, side)));
    const bool line = n.open < 1 && n.grow > 0 && within.reaches(strip);
    if (!initial && !heart && !line && n.open <= 0)
        return; // the clip below costs more than the body's copy
    // What is drawn lies inside the notch's shape but while it opens (the conversation and the
    // fading initial): only then is a clip to it needed, setting one costing more than a frame's
    // drawing.
    const QPainterPath shape = notchShape(notch, n.radius);
    const double heartSide = side * 1.2 + 2;
    const bool clip = initial || n.open > 0 ||
                      (heart && !holds(shape, n.radius, QRectF(row.right() - 11 - side / 2 - heartSide / 2,
                                                     row.center().y() - heartSide / 2, heartSide, heartSide))) ||
                      (line && !holds(shape, n.radius, strip));
    p.save();
    if (clip)
        p.setClipPath(shape, Qt::IntersectClip);
    if (n.open < 1) {
        p.save();
        p.setOpacity(p.opacity() * (1 - n.open));
        if (initial)
            drawNotchInitial(p, row);
        if (heart)
            drawHeartbeat(p, row.right() - 11, row.center().y(), t);
        if (line) {
            p.setOpacity(p.opacity() * n.grow);
            paintWhisperStrip(p, strip, e);
        }
        p.restore();
    }
    if (n.open > 0) {
        p.setOpacity(p.opacity() * n.open);
        paintConversation(p, notch, e);
    }
    p.restore();
}

void paintEmoji(QPainter& p, QSizeF size, double t, const Within& within) {
    {
        KeptPictureHints hints(p); // once for the nine
        for (int i = 0; i < scene::emojiCount; ++i)
            drawText(p, scene::pouringEmoji(i), scene::emojiPour(i, t, size),
                     sceneFont(scene::pouringEmojiPoints(i)), Qt::black, within);
    }
    drawMockNotch(p, size, within, [&](double right, double midY) { drawHeartbeat(p, right, midY, t, within); });
}

void paintMood(QPainter& p, QSizeF size, double t, const Within& within) {
    const SceneFont &emojiFont = sceneFont(13), &wordFont = sceneFont(11, QFont::Medium);
    auto item = [&](int index, double right, double midY, double appearance) {
        if (appearance <= 0)
            return;
        const QString emoji = scene::moodEmoji(index);
        const QString word = moodWord(emoji).value_or(QString()).toLower();
        const double ew = keptAdvance(emojiFont, emoji);
        const double ww = keptAdvance(wordFont, word);
        const double width = ew + 4 + ww;
        const QPointF c(right - width / 2, midY);
        p.save();
        p.setOpacity(p.opacity() * std::clamp(appearance, 0.0, 1.0));
        p.translate(c);
        const double s = std::max(1e-5, appearance);
        p.scale(s, s);
        drawKeptText(p, emoji, QRectF(-width / 2, -10, ew + 2, 20), Qt::AlignVCenter | Qt::AlignLeft, emojiFont,
                     Qt::black);
        p.setFont(wordFont.font);
        p.setPen(QColor(255, 255, 255, 217));
        p.drawText(QRectF(-width / 2 + ew + 4, -10, ww + 2, 20), Qt::AlignVCenter | Qt::AlignLeft, word);
        p.restore();
    };
    drawMockNotch(p, size, within, [&](double right, double midY) {
        const double in = scene::moodEntrance(t);
        const int now = scene::moodIndex(t);
        item(now - 1, right, midY, 1 - in); // the one leaving
        item(now, right, midY, in);
    });
}

void paintSeconds(QPainter& p, QSizeF size, double t, const Within& within) {
    const QRectF notch(size.width() / 2 - 115, 0, 230, 62);
    if (!within.reaches(notch))
        return;
    drawNotchBody(p, notch, 18, Initial::none, within);
    const SceneFont& counterFont = sceneFont(19, QFont::Bold, FontDesign::rounded);
    const QString counter = QLocale().toString(scene::secondsCounter(t));
    const double cw = tabularWidth(counterFont.font, counter);
    const double top = 6;
    p.setPen(storyPink());
    // Each second the digits that change roll up, within the counter's line.
    p.save();
    p.setClipRect(QRectF(notch.left(), top, notch.width(), counterFont.height));
    NumericRoll::draw(p, QPointF(notch.center().x() - cw / 2, top + counterFont.ascent), counterFont.font,
                      QLocale().toString(scene::secondsCounter(t - 1)), counter, t - std::floor(t));
    p.restore();
    const SceneFont& small = sceneFont(9.5, QFont::Medium);
    const QString caption = QCoreApplication::translate("OnboardingScene", "seconds of us, and counting");
    const double heart = symbols::size(7).width();
    const double width = keptAdvance(small, caption) + 3 + heart;
    const double y = top + counterFont.height + 1;
    p.setFont(small.font);
    p.setPen(QColor(255, 255, 255, 178));
    p.drawText(QPointF(notch.center().x() - width / 2, y + small.ascent), caption);
    const double beat = 1 + 0.2 * std::max(0.0, waveSin(5, t));
    drawSymbol(p, QStringLiteral("heart.fill"),
               Sprite{{notch.center().x() + width / 2 - heart / 2, y + small.height / 2}, beat}, 7, storyPink());
}

void paintTogether(QPainter& p, QSizeF size, const Within& within) {
    drawMockNotch(p, size, within, [&](double right, double midY) {
        const SceneFont& font = sceneFont(10.5, QFont::DemiBold, FontDesign::rounded);
        const QString text = QCoreApplication::translate("OnboardingScene", "just you two");
        const double tw = keptAdvance(font, text);
        p.setFont(font.font);
        p.setPen(Qt::white);
        p.drawText(QRectF(right - tw - 1, midY - 10, tw + 2, 20), Qt::AlignVCenter | Qt::AlignRight, text);
        const double lock = symbols::size(9.5).width();
        p.save();
        p.setOpacity(p.opacity() * 0.85);
        symbols::draw(p, QStringLiteral("lock.fill"), QPointF(right - tw - 4 - lock / 2, midY), 9.5, Qt::white);
        p.restore();
    });
}

} // namespace

void paintInBands(QPainter& p, const QRectF& area, int rows, const std::function<void()>& paint) {
    const QRectF onDevice = p.deviceTransform().mapRect(area);
    if (onDevice.height() < rows) {
        paint();
        return;
    }
    // Each band is clipped in device rows (whole ones, so the clip is exact), whatever the
    // painter's transform: set with the world transform taken away.
    const QTransform world = p.worldTransform();
    p.save();
    p.setWorldTransform(QTransform());
    const QTransform toLogical = p.deviceTransform().inverted();
    p.restore();
    for (double y = std::floor(onDevice.top()); y < onDevice.bottom(); y += rows) {
        p.save();
        p.setWorldTransform(QTransform());
        p.setClipRect(toLogical.mapRect(QRectF(std::floor(onDevice.left()), y, std::ceil(onDevice.width()) + 1, rows)),
                      Qt::IntersectClip);
        p.setWorldTransform(world);
        paint();
        p.restore();
    }
}

void fillShape(QPainter& p, const QRectF& area, const QPainterPath& path, const QColor& color) {
    // Qt's raster engine writes such spans itself (a blend of an opaque colour needs no
    // destination alpha) instead of handing them to its thread pool.
    if (color.alpha() == 255 && p.opacity() >= 1 && p.compositionMode() == QPainter::CompositionMode_SourceOver)
        p.fillPath(path, color);
    else // the shape's own bounds: a symbol's box has margins that would cost a band
        paintInBands(p, area & path.boundingRect(), shapeBandRows, [&] { p.fillPath(path, color); });
}

CharacterPictures appCharacterPictures() {
    // Rendered at three times the drawn width, so they stay crisp on dense screens.
    // Made once per name: the scenes ask for them on every frame.
    return [](const QString& name) {
        static QHash<QString, QImage> made;
        auto it = made.find(name);
        if (it == made.end())
            it = made.insert(name, characters::image(name, 92, 3));
        return *it;
    };
}

void paintScene(QPainter& p, QSizeF size, Slide slide, double t, double start, const CharacterPictures& pictures,
                const QRegion* only) {
    const double e = std::max(0.0, t - start);
    const Within within{only};
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    switch (slide) {
    case Slide::love: paintLove(p, size, t, e, within); break;
    case Slide::whispers: paintWhispers(p, size, t, e, within); break;
    case Slide::emoji: paintEmoji(p, size, t, within); break;
    case Slide::mood: paintMood(p, size, t, within); break;
    case Slide::seconds: paintSeconds(p, size, t, within); break;
    case Slide::together: paintTogether(p, size, within); break;
    }
    drawCharacters(p, size, slide, t, e, pictures, within);
    p.restore();
}

namespace {

// Builds a part's key: lengths in device pixels, fractions in steps fine enough for a fade.
struct LookKey {
    double ratio;
    SceneLook::Key key;

    void pixels(double v) { key.push_back(std::llround(v * ratio)); }
    void fraction(double v) { key.push_back(std::llround(std::clamp(v, 0.0, 1.0) * 64)); }
    void whole(qint64 v) { key.push_back(v); }
    // A value as it is drawn, to the last bit: a part drawn from such keys only looks the same
    // when its keys are equal.
    void exact(double v) { key.push_back(std::bit_cast<qint64>(v)); }
    // A sprite as drawn: where it is, its size, opacity and turn.
    void exactSprite(const Sprite& s) {
        if (s.opacity <= 0 || s.scale <= 0) {
            whole(-1);
            return;
        }
        for (double v : {s.centre.x(), s.centre.y(), s.scale, std::min(1.0, s.opacity), s.rotation})
            exact(v);
    }
};

// The notch row's beating heart (the row `notchWidth` wide, centred): its own small part, drawn
// as it is at t.
SceneLook::Part heartbeatPart(QSizeF size, double notchWidth, double t, bool shown) {
    const double side = symbols::size(12).width();
    const QPointF centre(size.width() / 2 + notchWidth / 2 - 11 - side / 2, 14);
    SceneLook::Part part{spriteArea(Sprite{centre, 1.2}, QSizeF(side, side)), {}};
    if (shown)
        part.key.push_back(std::bit_cast<qint64>(scene::heartbeatScale(t)));
    return part;
}

// The areas the notch's animations stay within, from the scene's top.
constexpr double notchRowBottom = 30, secondsNotchBottom = 64, whisperNotchBottom = 106;

} // namespace

SceneLook sceneLook(QSizeF size, Slide slide, double t, double start, double ratio, const CharacterPictures& pictures) {
    const double e = std::max(0.0, t - start);
    const QRectF whole(QPointF(0, 0), size);
    LookKey k{ratio, {}};
    QRectF area;
    SceneLook look;
    look.parts.reserve(12);
    switch (slide) {
    case Slide::love: {
        // Each heart is a part of its own, so a frame repaints the boxes of the hearts that moved.
        look.parts.push_back(heartbeatPart(size, 206, t, true));
        auto heart = [&](const Sprite& s, double points) {
            LookKey h{ratio, {}};
            h.exactSprite(s);
            look.parts.push_back({spriteArea(s, symbols::size(points)), std::move(h.key)});
        };
        heart(scene::loveFlyingHeart(e, size), 22);
        for (int n = 0; n < 5; ++n)
            heart(scene::lovePouringHeart(n, e, size), scene::lovePouringPoints(n));
        break;
    }
    case Slide::whispers: {
        area = QRectF(0, 0, size.width(), whisperNotchBottom);
        const scene::WhisperNotch n = scene::whispersNotch(e);
        // Still but while it grows and opens: kept as drawn, so the last step of each is shown.
        for (double v : {n.width, n.height, n.radius, n.grow, n.open})
            k.exact(v);
        // The heart and the passing line are parts of their own: while only they move, a frame
        // repaints their boxes, not the notch.
        look.parts.push_back(heartbeatPart(size, n.width, t, n.open < 1));
        SceneLook::Part strip{QRectF(size.width() / 2 - n.width / 2 + 13, 28, n.width - 26, 18), {}};
        if (n.open < 1 && n.grow > 0)
            strip.key.push_back(std::bit_cast<qint64>(scene::whisperLineOffset(e)));
        look.parts.push_back(std::move(strip));
        // A line's bubble (about 100 points wide) grows from 80 % as it fades in.
        for (int line = 0; line < 3 && n.open > 0; ++line) {
            const double a = scene::conversationLineAppearance(line, e);
            k.fraction(a);
            k.pixels(0.2 * a * 100);
        }
        break;
    }
    case Slide::emoji:
        look.parts.push_back(heartbeatPart(size, 206, t, true));
        for (int i = 0; i < scene::emojiCount; ++i) {
            const Sprite s = scene::emojiPour(i, t, size);
            LookKey m{ratio, {}};
            m.exactSprite(s);
            look.parts.push_back(
                {spriteArea(s, textBox(scene::pouringEmoji(i), sceneFont(scene::pouringEmojiPoints(i)))),
                 std::move(m.key)});
        }
        break;
    case Slide::mood: {
        area = QRectF(0, 0, size.width(), notchRowBottom);
        const double in = scene::moodEntrance(t);
        k.whole(scene::moodIndex(t));
        k.fraction(in);
        k.pixels(in * 40); // the item's half width, about
        break;
    }
    case Slide::seconds: {
        area = QRectF(0, 0, size.width(), secondsNotchBottom);
        const double since = t - std::floor(t);
        const double roll = SpringMotion{0, 0, 1, NumericRoll::spring()}.isSettled(since) ? 1 : NumericRoll::progress(since);
        k.whole(scene::secondsCounter(t));
        k.fraction(roll);
        k.pixels(roll * NumericRoll::travel * sceneFont(19, QFont::Bold, FontDesign::rounded).height);
        k.pixels((1 + 0.2 * std::max(0.0, waveSin(5, t))) * symbols::size(7).width());
        break;
    }
    case Slide::together: break; // only the characters move
    }
    if (!area.isEmpty())
        look.parts.push_back({area, std::move(k.key)});
    for (bool bun : {false, true}) {
        const QImage img = pictures ? pictures(characterName(slide, bun, e)) : QImage();
        if (img.isNull() || img.width() <= 0)
            continue;
        const QRectF box = characterBox(img, size, bun, t, ratio);
        look.parts.push_back({box, {img.cacheKey(), std::llround(box.top() * ratio)}});
    }
    return look;
}

std::vector<QRectF> changedAreas(const SceneLook& before, const SceneLook& after) {
    std::vector<QRectF> changed;
    const bool same = before.parts.size() == after.parts.size();
    for (size_t i = 0; i < std::max(before.parts.size(), after.parts.size()); ++i) {
        if (same && before.parts[i].key == after.parts[i].key)
            continue;
        if (i < before.parts.size())
            changed.push_back(before.parts[i].area);
        if (i < after.parts.size())
            changed.push_back(after.parts[i].area);
    }
    return changed;
}

} // namespace vm
