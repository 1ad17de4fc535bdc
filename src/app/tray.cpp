#include "app/tray.h"

#include "app/app_delegate.h"
#include "app/updates.h"
#include "kit/symbols.h"
#include "platform/task.h"
#include "store/diagnostics.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPen>
#include <QSystemTrayIcon>

namespace vm {

Tray::Tray(AppDelegate& app, Updates* updates, QObject* parent)
    : QObject(parent), app_(app), updates_(updates), menu_(std::make_unique<QMenu>()) {
    connect(&app_.menu(), &MenuState::changed, this, &Tray::rebuild);
    rebuild();
    icon_ = std::make_unique<QSystemTrayIcon>(icon(app_.badge()));
    icon_->setToolTip(tr("Velmarin"));
    icon_->setContextMenu(menu_.get());
    connect(&app_, &AppDelegate::badgeChanged, this, [this](int badge) { icon_->setIcon(icon(badge)); });
    if (hasTrayHost())
        icon_->show();
    else
        Diagnostics::shared().log(QStringLiteral("no tray: the desktop shows no tray icons; the app runs without its menu"));
}

Tray::~Tray() = default;

bool Tray::hasTrayHost() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QAction* Tray::action(const QString& text) const {
    const QList<QAction*> all = menu_->findChildren<QAction*>();
    for (QAction* a : all) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

void Tray::rebuild() {
    menu_->clear();
    // Submenus made before are children of the menu; clear() leaves them.
    qDeleteAll(menu_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
    if (app_.menu().isPaired()) {
        if (app_.menu().isHidden()) {
            menu_->addAction(tr("Show Velmarin"), &app_, [this] { app_.showAgain(); });
        } else {
            QMenu* hide = menu_->addMenu(tr("Hide Velmarin"));
            for (Hide h : {Hide::hour, Hide::untilTomorrow, Hide::untilBack})
                hide->addAction(label(h), &app_, [this, h] { app_.hide(h); });
        }
        menu_->addSeparator();
    }
    if (updates_ && updates_->hasController()) {
        menu_->addAction(tr("Check for Updates\u2026"), updates_, &Updates::checkFromUser);
    }
    menu_->addAction(tr("Save Diagnostics"), &app_, [this] { spawn(app_.saveDiagnostics(), &app_); });
    menu_->addSeparator();
    QAction* quit = menu_->addAction(tr("Quit Velmarin"), qApp, &QCoreApplication::quit);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

QIcon Tray::icon(int badge) {
    QIcon result;
    for (int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        symbols::draw(p, QStringLiteral("heart.fill"), QPointF(side / 2.0, side / 2.0), side * 0.62,
                      QColor(0xff, 0x4d, 0x6d));
        if (badge > 0) {
            const double r = side * 0.26;
            const QRectF dot(side - 2 * r, 0, 2 * r, 2 * r);
            // A light ring keeps the dot apart from the heart under it.
            p.setPen(QPen(QColor(0xff, 0xff, 0xff), std::max(1.0, side / 16.0)));
            p.setBrush(QColor(0xd0, 0x10, 0x2a));
            p.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
            // Below 20 pixels digits can't be read: the dot alone says there is news.
            if (side >= 20) {
                QFont font = p.font();
                font.setPixelSize(std::max(6, int(r * 1.4)));
                font.setBold(true);
                p.setFont(font);
                p.setPen(Qt::white);
                p.drawText(dot, Qt::AlignCenter, badge > 9 ? QStringLiteral("9+") : QString::number(badge));
            }
        }
        p.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace vm
