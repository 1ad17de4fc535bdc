/*
 * Keeps the chosen photo style and paints photos in it. A photo is scaled to cover its target in
 * device pixels, filtered pixel by pixel, then given its tint, fade, rounded clip and border at
 * paint time. PhotoStyleSetting holds the style and signals a change, on which each TreatedPhoto
 * repaints; the widget caches the scaled and filtered pixels, while paintTreatedPhoto() computes
 * them on each call.
 */
#include "kit/photo_style.h"

#include "kit/shapes.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vm {

// photoStyleFromRaw() searches this list, so a style left out of it could be stored but would read
// back as unknown.
QList<PhotoStyle> allPhotoStyles() {
    return {PhotoStyle::soft, PhotoStyle::mono, PhotoStyle::original};
}

// These strings are what the settings store: after a rename, a value stored earlier is no longer
// recognised and reads as soft.
QString rawValue(PhotoStyle style) {
    switch (style) {
    case PhotoStyle::soft:
        return QStringLiteral("soft");
    case PhotoStyle::mono:
        return QStringLiteral("mono");
    case PhotoStyle::original:
        return QStringLiteral("original");
    }
    return {};
}

std::optional<PhotoStyle> photoStyleFromRaw(const QString& raw) {
    for (PhotoStyle s : allPhotoStyles())
        if (rawValue(s) == raw)
            return s;
    return std::nullopt;
}

QString title(PhotoStyle style) {
    switch (style) {
    case PhotoStyle::soft:
        return QCoreApplication::translate("PhotoStyle", "Soft");
    case PhotoStyle::mono:
        return QCoreApplication::translate("PhotoStyle", "Mono");
    case PhotoStyle::original:
        return QCoreApplication::translate("PhotoStyle", "Original");
    }
    return {};
}

PhotoStyleSetting::PhotoStyleSetting(std::optional<Settings> settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {
    reload();
}

// The first call needs the application object to exist, because it becomes the parent and deletes
// the setting when it goes.
PhotoStyleSetting& PhotoStyleSetting::shared() {
    static auto* setting = new PhotoStyleSetting(std::nullopt, qApp);
    return *setting;
}

void PhotoStyleSetting::attach(Settings settings) {
    settings_ = std::move(settings);
    reload();
}

// Only reads: a missing or unknown value becomes soft in memory and is not written back. The
// signal is sent only when the style differs from the one held.
void PhotoStyleSetting::reload() {
    std::optional<PhotoStyle> stored;
    if (settings_)
        if (auto raw = settings_->string(QString::fromLatin1(key)))
            stored = photoStyleFromRaw(*raw);
    const PhotoStyle style = stored.value_or(PhotoStyle::soft);
    if (style == style_)
        return;
    style_ = style;
    emit styleChanged(style_);
}

void PhotoStyleSetting::setStyle(PhotoStyle style) {
    // Stored even when the style is unchanged: soft may be in force merely because nothing valid
    // was stored, and choosing it must still record it.
    if (settings_)
        settings_->setString(QString::fromLatin1(key), rawValue(style));
    if (style == style_)
        return;
    style_ = style;
    emit styleChanged(style_);
}

QImage applyPhotoFilter(const QImage& image, PhotoStyle style) {
    if (style == PhotoStyle::original || image.isNull())
        return image;
    // Straight, not premultiplied, alpha lets the arithmetic work on the true colours. Writing
    // through scanLine() detaches the copy, so the caller's image keeps its pixels.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    // Luminance weights of sRGB primaries, as colour effects usually take them.
    constexpr double wr = 0.2126, wg = 0.7152, wb = 0.0722;
    auto contrast = [](double c, double k) { return (c - 0.5) * k + 0.5; };
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb px = line[x];
            double r = qRed(px) / 255.0, g = qGreen(px) / 255.0, b = qBlue(px) / 255.0;
            const double luma = wr * r + wg * g + wb * b;
            if (style == PhotoStyle::soft) {
                constexpr double s = 0.75;
                // Each channel moves a quarter of the way to the luma. The weights add up to 1, so
                // the luma itself stays the same.
                r = luma + (r - luma) * s;
                g = luma + (g - luma) * s;
                b = luma + (b - luma) * s;
                // Brightness goes before contrast, and the order matters: white becomes 0.94, then
                // 0.44 * 1.05 + 0.5 = 0.962, stored as 245.
                r = contrast(r - 0.06, 1.05);
                g = contrast(g - 0.06, 1.05);
                b = contrast(b - 0.06, 1.05);
            } else {
                // Nothing is clamped between the two steps, so white goes to 1.04 and then 0.99;
                // clamping first would give 0.95.
                r = g = b = contrast(luma, 1.08) - 0.05;
            }
            // The contrast step can leave 0 to 1 (black in mono comes to -0.09), so values are
            // clamped before they are packed into a byte.
            auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
            line[x] = qRgba(byte(r), byte(g), byte(b), qAlpha(px));
        }
    }
    return out;
}

QImage scaledToFill(const QImage& image, const QSize& size) {
    if (image.isNull() || size.isEmpty())
        return {};
    // Expanding makes one side fit and the other overflow: 4000x3000 for 300x300 scales to
    // 400x300, and the copy starts at x = 50.
    const QImage scaled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2, size.width(),
                       size.height());
}

namespace {

// `treated` is in device pixels and `rect` in the painter's coordinates; drawing the layer into
// `rect` maps one to the other.
void paintTreatedPixels(QPainter& painter, const QRectF& rect, const QImage& treated, double cornerRadius,
                        PhotoStyle style, const ControlColors& colors) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath clip = continuousRoundedRect(rect, cornerRadius);

    // Tint and fade go into a layer of their own so the soft-light blend works on the photo only.
    QImage layer(treated.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, which would show through wherever the photo is
    // transparent.
    layer.fill(Qt::transparent);
    {
        QPainter l(&layer);
        l.drawImage(0, 0, treated);
        if (style != PhotoStyle::original) {
            const QRectF r(QPointF(0, 0), QSizeF(layer.size()));
            l.setCompositionMode(QPainter::CompositionMode_SoftLight);
            l.fillRect(r, withOpacity(colors.pink, style == PhotoStyle::soft ? 0.22 : 0.35));
            // Back to normal blending, or the fade would be soft-lit as well instead of covering
            // the photo with the card colour.
            l.setCompositionMode(QPainter::CompositionMode_SourceOver);
            const double fadeHeight = r.height() * 0.45;
            QLinearGradient g(0, r.bottom() - fadeHeight, 0, r.bottom());
            g.setColorAt(0, withOpacity(colors.card, 0));
            g.setColorAt(1, withOpacity(colors.card, style == PhotoStyle::soft ? 0.55 : 0.5));
            l.fillRect(QRectF(0, r.bottom() - fadeHeight, r.width(), fadeHeight), g);
        }
    }
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.drawImage(rect, layer);
    painter.setClipping(false);
    painter.setPen(QPen(withOpacity(Qt::white, 0.08), 0.5));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the 0.5 pen width, so the whole stroke lies inside the edge.
    painter.drawPath(continuousRoundedRectInset(rect, cornerRadius, 0.25));
    painter.restore();
}

// Rounded up so the pixels never fall short of the rect, and at least 1 so the size is never
// empty: 100.5 wide at a ratio of 1.5 gives 151.
QSize pixelSize(const QPainter& painter, const QRectF& rect) {
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    return {std::max(1, static_cast<int>(std::ceil(rect.width() * dpr))),
            std::max(1, static_cast<int>(std::ceil(rect.height() * dpr)))};
}

} // namespace

void paintTreatedPhoto(QPainter& painter, const QRectF& rect, const QImage& image, double cornerRadius,
                       PhotoStyle style, const ControlColors& colors) {
    if (rect.isEmpty() || image.isNull())
        return;
    const QImage treated = applyPhotoFilter(scaledToFill(image, pixelSize(painter, rect)), style);
    paintTreatedPixels(painter, rect, treated, cornerRadius, style, colors);
}

TreatedPhoto::TreatedPhoto(const ControlColors& colors, QWidget* parent, PhotoStyleSetting* setting)
    : QWidget(parent), colors_(colors), setting_(setting ? setting : &PhotoStyleSetting::shared()) {
    connect(setting_, &PhotoStyleSetting::styleChanged, this, qOverload<>(&QWidget::update));
}

void TreatedPhoto::setImage(const QImage& image) {
    image_ = image;
    update();
}

void TreatedPhoto::setCornerRadius(double radius) {
    radius_ = radius;
    update();
}

PhotoStyle TreatedPhoto::style() const {
    // The setting is held by a QPointer, which turns null if the setting is destroyed before the
    // widget.
    return setting_ ? setting_->style() : PhotoStyle::soft;
}

void TreatedPhoto::paintEvent(QPaintEvent*) {
    if (image_.isNull())
        return;
    QPainter p(this);
    const QRectF r = rect();
    const QSize px = pixelSize(p, r);
    const PhotoStyle s = style();
    // cacheKey() changes when the image's contents do. Corner radius and colours are not compared
    // because they are applied on each paint, after the cached step.
    if (cache_.imageKey != image_.cacheKey() || cache_.size != px || cache_.style != s || cache_.pixels.isNull())
        cache_ = {image_.cacheKey(), px, s, applyPhotoFilter(scaledToFill(image_, px), s)};
    paintTreatedPixels(p, r, cache_.pixels, radius_, s, colors_);
}

} // namespace vm
