#pragma once

// The picture book's shared helpers. Each area adds its own sheets file and registers its
// sheets with GALLERY_SHEET; main() runs every registered sheet in name order. Sheets that show
// the app's texts register with GALLERY_SPEAKING_SHEET: they run once per language (English,
// French, German) with that language's locale and catalogues loaded, and the French and German
// pictures carry "-fr" or "-de" in their names (before the scale).

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>

#include <functional>

class QWidget;

namespace gallery {

// Draws into a PNG at `scale` × the logical size (2: a high-density screen).
void save(const QString& name, QSize logical, const std::function<void(QPainter&)>& draw,
          QColor background, double scale = 2.0);
void save(const QString& name, QSize logical, const std::function<void(QPainter&)>& draw);
// Renders a widget (laid out and polished) into a PNG at `scale`.
void saveWidget(const QString& name, QWidget* widget, double scale = 2.0,
                QColor background = Qt::transparent);
void caption(QPainter& p, QPointF at, const QString& text);
// A photograph-like test picture.
QImage landscape(QSize size);
// Lets queued events and layouts settle.
void settle();

// The language the sheets are being rendered in: "en", "fr" or "de".
QString language();

struct Sheet {
    Sheet(const char* name, void (*draw)(), bool speaks = false);
};

} // namespace gallery

#define GALLERY_CONCAT2(a, b) a##b
#define GALLERY_CONCAT(a, b) GALLERY_CONCAT2(a, b)
#define GALLERY_SHEET(name, fn) static const ::gallery::Sheet GALLERY_CONCAT(gallerySheet_, __LINE__)(name, fn)
#define GALLERY_SPEAKING_SHEET(name, fn) \
    static const ::gallery::Sheet GALLERY_CONCAT(gallerySheet_, __LINE__)(name, fn, true)
