/*
 * Connects the app delegate to a tray icon and its menu. The menu is built once; after that,
 * MenuState changes pass through refresh, which only sets visibility, and badge changes redraw the
 * icon. Choices in the menu call the delegate, the updater or the application's quit, and their
 * effect on the menu comes back through the same change signal. The menu exists even when no tray
 * host does, so its actions can still be found and triggered by text.
 */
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
    // build comes before refresh, which dereferences the items build creates. The direct refresh
    // call sets the first state, since the signal reports only later changes.
    build();
    connect(&app_.menu(), &MenuState::changed, this, &Tray::refresh);
    refresh();
    icon_ = std::make_unique<QSystemTrayIcon>(icon(app_.badge()));
    icon_->setToolTip(tr("Velmarin"));
    icon_->setContextMenu(menu_.get());
    connect(&app_, &AppDelegate::badgeChanged, this, [this](int badge) { icon_->setIcon(icon(badge)); });
    if (hasTrayHost())
        icon_->show();
    else
        Diagnostics::shared().log(
            QStringLiteral("no tray: the desktop shows no tray icons; the app runs without its menu, whose items "
                           "work from a terminal. To show Velmarin (also after \"Until I'm Back\"), start it "
                           "again or run \"velmarin --show\"; \"velmarin --hide 1h|tomorrow|back\" hides it, "
                           "\"velmarin --save-diagnostics\" saves the diagnostics; to quit it, run \"velmarin "
                           "--quit\" or \"kill %1\", or press Ctrl+C where it was started")
                .arg(QCoreApplication::applicationPid()));
}

// Defined here because the header only forward-declares QMenu and QSystemTrayIcon, and unique_ptr
// needs the full types to delete them. Members go in reverse order, so icon_ is gone before the
// menu it points to.
Tray::~Tray() = default;

bool Tray::hasTrayHost() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QAction* Tray::action(const QString& text) const {
    // findChildren searches recursively, so the entries of the Hide submenu are found too. The
    // match is on the displayed text: callers must pass the translated string, and the first match
    // wins.
    const QList<QAction*> all = menu_->findChildren<QAction*>();
    for (QAction* a : all) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

void Tray::build() {
    // Every item exists once, for the menu's whole life; a change of state only shows or hides
    // items. A choice in the menu changes that state while the menu is still handling the click,
    // so nothing it holds may be deleted then.
    show_ = menu_->addAction(tr("Show Velmarin"), &app_, [this] { app_.showAgain(); });
    // The parent owns the submenu; addMenu below only inserts it and takes no ownership.
    hide_ = new QMenu(tr("Hide Velmarin"), menu_.get());
    for (Hide h : {Hide::hour, Hide::untilTomorrow, Hide::untilBack})
        hide_->addAction(label(h), &app_, [this, h] { app_.hide(h); });
    menu_->addMenu(hide_);
    pairedEnd_ = menu_->addSeparator();
    // Asked once, because Updates settles whether it has a controller in its constructor.
    if (updates_ && updates_->hasController())
        menu_->addAction(tr("Check for Updates\u2026"), updates_, &Updates::checkFromUser);
    menu_->addAction(tr("Save Diagnostics"), &app_, [this] { spawn(app_.saveDiagnostics(), &app_); });
    menu_->addSeparator();
    QAction* quit = menu_->addAction(tr("Quit Velmarin"), qApp, &QCoreApplication::quit);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void Tray::refresh() {
    const bool paired = app_.menu().isPaired();
    const bool hidden = app_.menu().isHidden();
    // Paired and hidden shows only Show, paired and not hidden shows only the Hide submenu.
    // Unpaired shows neither, and the separator goes too so that the menu doesn't open with a
    // line.
    show_->setVisible(paired && hidden);
    hide_->menuAction()->setVisible(paired && !hidden);
    pairedEnd_->setVisible(paired);
}

QIcon Tray::icon(int badge) {
    QIcon result;
    // Each size is drawn separately rather than scaled, so line widths and the digit cut-off suit
    // the pixels the desktop picks.
    for (int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        symbols::draw(p, QStringLiteral("heart.fill"), QPointF(side / 2.0, side / 2.0), side * 0.62,
                      QColor(0xff, 0x4d, 0x6d));
        if (badge > 0) {
            // The dot touches the top right corner: at side 64, r is 16.64 and the dot's square
            // runs from x 30.72 to 64, y 0 to 33.28.
            const double r = side * 0.26;
            const QRectF dot(side - 2 * r, 0, 2 * r, 2 * r);
            // A light ring keeps the dot apart from the heart under it.
            p.setPen(QPen(QColor(0xff, 0xff, 0xff), std::max(1.0, side / 16.0)));
            p.setBrush(QColor(0xd0, 0x10, 0x2a));
            p.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
            // Below 20 pixels digits can't be read: the dot alone says there is news.
            if (side >= 20) {
                QFont font = p.font();
                // At side 22, r is 5.72 and the digits are 8 pixels high; at 64 they are 23.
                font.setPixelSize(std::max(6, int(r * 1.4)));
                font.setBold(true);
                p.setFont(font);
                p.setPen(Qt::white);
                p.drawText(dot, Qt::AlignCenter, badge > 9 ? QStringLiteral("9+") : QString::number(badge));
            }
        }
        // Painting ends before the icon takes the pixmap, which is implicitly shared.
        p.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace vm
