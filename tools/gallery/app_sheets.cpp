// The app's own pictures: the tray heart without and with its badge, at the sizes trays ask for.

#include "gallery.h"

#include "app/tray.h"

#include <QIcon>

namespace {

void trayIcons() {
    for (double scale : {1.0, 2.0}) {
        gallery::save(QStringLiteral("app-tray-%1x").arg(scale), QSize(420, 90), [](QPainter& p) {
            int x = 10;
            for (int badge : {0, 1, 4, 12}) {
                for (int side : {16, 22, 32}) {
                    p.drawPixmap(x, 10, vm::Tray::icon(badge).pixmap(side, side));
                    x += side + 6;
                }
                gallery::caption(p, QPointF(x - 82, 70), QStringLiteral("badge %1").arg(badge));
                x += 20;
            }
        }, QColor(0x2b, 0x2b, 0x2b), scale);
    }
}

GALLERY_SHEET("app-tray", trayIcons);

} // namespace
