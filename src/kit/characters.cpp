/*
 * Turns a picture name and a width into a size, a painted picture or a finished image, from SVG
 * files in the application's resources. fittedSize, draw and image all end in one cache of parsed
 * renderers, which names() guards. The cache is a plain static without a lock, so calls belong on
 * one thread.
 */
#include "kit/characters.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

namespace vm::characters {

namespace {

// One renderer per picture, parsed on first use and kept for the life of the process.
QSvgRenderer* renderer(const QString& name) {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> loaded;
    if (!has(name))
        return nullptr;
    auto it = loaded.find(name);
    if (it == loaded.end()) {
        auto svg = std::make_shared<QSvgRenderer>(QStringLiteral(":/characters/%1.svg").arg(name));
        // A picture that fails to parse is stored as null, so it isn't parsed again and behaves
        // like an unknown name.
        it = loaded.insert(name, svg->isValid() ? svg : nullptr);
    }
    return it->get();
}

} // namespace

QStringList names() {
    return {QStringLiteral("pip-happy"), QStringLiteral("pip-love"), QStringLiteral("bun-happy"),
            QStringLiteral("bun-love")};
}

bool has(const QString& name) { return names().contains(name); }

QSizeF fittedSize(const QString& name, double width) {
    QSvgRenderer* svg = renderer(name);
    if (!svg || width <= 0)
        return {};
    const QSizeF natural = svg->viewBoxF().size();
    // A view box of 200 by 100 at width 50 gives 50 by 25.
    return {width, width * natural.height() / natural.width()};
}

bool draw(QPainter& painter, const QString& name, const QPointF& topLeft, double width) {
    QSvgRenderer* svg = renderer(name);
    const QSizeF size = fittedSize(name, width);
    if (!svg || size.isEmpty())
        return false;
    svg->render(&painter, QRectF(topLeft, size));
    return true;
}

QImage image(const QString& name, double width, double devicePixelRatio) {
    const QSizeF size = fittedSize(name, width);
    if (size.isEmpty())
        return {};
    // The buffer is in device pixels: 40 by 30 at ratio 2 allocates 80 by 60, while painting stays
    // in logical units.
    QImage out((size * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(devicePixelRatio);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, name, QPointF(0, 0), width);
    return out;
}

} // namespace vm::characters
