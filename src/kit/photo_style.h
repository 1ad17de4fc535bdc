#pragma once

#include "kit/control_colors.h"
#include "platform/settings.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace vm {

// How the shared photos are drawn on the pages; a per-machine choice that never travels.
enum class PhotoStyle { soft, mono, original };

QList<PhotoStyle> allPhotoStyles();
QString rawValue(PhotoStyle style);
// None for any other string.
std::optional<PhotoStyle> photoStyleFromRaw(const QString& raw);
// The localized title: "Soft", "Mono", "Original".
QString title(PhotoStyle style);

// The "photoStyle" setting and the one notifier every photo on screen listens to, so a change
// of style redraws them all at once. Reads absent or unknown values as soft.
class PhotoStyleSetting : public QObject {
    Q_OBJECT
public:
    static constexpr const char* key = "photoStyle";

    // Without settings the style lives in memory only (soft) until settings are attached.
    explicit PhotoStyleSetting(std::optional<Settings> settings = std::nullopt, QObject* parent = nullptr);
    // The process's setting; the app attaches its settings at start-up.
    static PhotoStyleSetting& shared();

    // Reads and writes the style in `settings` from now on.
    void attach(Settings settings);
    PhotoStyle style() const { return style_; }
    // Stores the style and tells every listener when it changed.
    void setStyle(PhotoStyle style);
    // Reads the settings again (after someone else wrote them).
    void reload();

signals:
    void styleChanged(vm::PhotoStyle style);

private:
    std::optional<Settings> settings_;
    PhotoStyle style_ = PhotoStyle::soft;
};

// The colour treatment of a style, applied to the pixels alone: soft lowers saturation to 0.75,
// then brightness by 0.06, then raises contrast to 1.05; mono removes colour, raises contrast to
// 1.08, then lowers brightness by 0.05; original changes nothing.
QImage applyPhotoFilter(const QImage& image, PhotoStyle style);

// The image scaled to cover `size` with its aspect ratio kept, centred, the overflow cropped.
QImage scaledToFill(const QImage& image, const QSize& size);

// Draws a shared photo in `rect`: filled and cropped, treated, tinted pink (soft light), faded
// dark at the bottom (soft and mono), clipped to continuous corners of `cornerRadius`, with a
// thin white border inside the edge.
void paintTreatedPhoto(QPainter& painter, const QRectF& rect, const QImage& image, double cornerRadius,
                       PhotoStyle style, const ControlColors& colors = ControlColors::palette());

// A shared photo on a page, always in the current photo style.
class TreatedPhoto : public QWidget {
    Q_OBJECT
public:
    explicit TreatedPhoto(const ControlColors& colors = ControlColors::palette(), QWidget* parent = nullptr,
                          PhotoStyleSetting* setting = nullptr);

    void setImage(const QImage& image);
    QImage image() const { return image_; }
    void setCornerRadius(double radius);
    double cornerRadius() const { return radius_; }
    PhotoStyle style() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ControlColors colors_;
    QPointer<PhotoStyleSetting> setting_;
    QImage image_;
    double radius_ = 0;
    // The scaled, treated pixels of the last paint, reused until image, size or style change.
    struct Cached {
        qint64 imageKey = 0;
        QSize size;
        PhotoStyle style = PhotoStyle::original;
        QImage pixels;
    } cache_;
};

} // namespace vm
