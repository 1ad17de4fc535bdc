#include "kit/first_paint.h"

#include <QImage>
#include <QLayout>
#include <QWidget>

namespace vm {

void paintAhead(QWidget& part) {
    QWidget* window = part.window();
    window->ensurePolished();
    if (window->layout())
        window->layout()->activate();
    const double dpr = window->devicePixelRatioF();
    // The format of the window's own backing store: an opaque window's text is rasterised for an
    // opaque target, a translucent one's for an alpha one, each into a glyph cache of its own.
    const bool translucent = window->testAttribute(Qt::WA_TranslucentBackground);
    QImage picture(part.size() * dpr, translucent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (picture.isNull())
        return;
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    part.render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
}

} // namespace vm
