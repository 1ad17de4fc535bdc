// Puts a plain window and the notch panel on an X display and reports what happens, for the
// panel test: velmarin-panel-probe [--compositor] (with DISPLAY set and QT_QPA_PLATFORM=xcb).
// With --compositor it first waits for a compositing manager to come up ("no compositor" if none
// does). Prints "ready <below window> <panel window> <x> <y> <w> <h> <notch x> <notch y> <notch w>
// <notch h>" once both windows are up (global coordinates), then "window composited|opaque
// masked|unmasked", then "click below|panel <x> <y>" for every press either window gets. On
// "splash" it plays a full-screen emoji splash: "splash <window>" once its window is up (the
// notch panel raised above it) and "splash closed" when it is gone. Quits on "quit" or end of
// input.
//
// With --notch the panel holds the real notch view (over a preview couple, stand-in pages) instead
// of a drawn pill, and the probe also prints "open 1|0" when the notch opens or closes, "bar <x>
// <y>" (the tab bar's global top left) once the open card shows, and "tab <case>" on every page
// change, and "settled <w> <h>" each time the notch comes to rest after moving.
#include "notch/effect/emoji_effect.h"
#include "notch/notch_geometry.h"
#include "notch/notch_panel.h"
#include "notch/notch_view.h"
#include "notch/open_notch_view.h"
#include "kit/shapes.h"
#include "state/preview_couple.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

using namespace vm;

namespace {

void report(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

class Below : public QWidget {
protected:
    void mousePressEvent(QMouseEvent* e) override {
        const QPoint g = e->globalPosition().toPoint();
        report(QString("click below %1 %2").arg(g.x()).arg(g.y()));
    }
};

// The panel with a closed notch drawn at its top centre, taking input only there.
class Panel : public NotchPanel {
public:
    QRect notch;
    bool drawsPill = true;
    QPainterPath shape() const { return continuousRoundedRect(QRectF(notch).adjusted(0, -12, 0, 0), 12); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!drawsPill)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(shape(), Qt::black);
    }
    void mousePressEvent(QMouseEvent* e) override {
        const QPoint g = e->globalPosition().toPoint();
        report(QString("click panel %1 %2").arg(g.x()).arg(g.y()));
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (app.arguments().contains("--compositor")) {
        const QDeadlineTimer deadline(10000);
        while (!x11::compositing() && !deadline.hasExpired())
            QThread::msleep(20);
        if (!x11::compositing()) {
            report("no compositor");
            return 1;
        }
    }
    const auto geometry = NotchGeometry::current();
    if (!geometry) {
        report("no screen");
        return 1;
    }

    Below below;
    below.setWindowFlags(Qt::FramelessWindowHint);
    below.setGeometry(geometry->screenFrame.toRect());
    below.setStyleSheet("background: #3050a0;");
    below.show();

    Panel panel;
    panel.place(*geometry);
    const int width = static_cast<int>(geometry->notchSize.width() + 120 + 12);
    panel.notch = QRect((panel.width() - width) / 2, 0, width, static_cast<int>(geometry->closedHeight));
    std::unique_ptr<PreviewCouple> couple;
    NotchView* view = nullptr;
    if (app.arguments().contains("--notch")) {
        // The real view: it hands the panel its input region itself.
        couple = std::make_unique<PreviewCouple>("Ana", "Ben");
        NotchViewServices services;
        services.clock = &Clock::system();
        view = new NotchView(couple->state(), *geometry, {}, {}, services, &panel);
        view->move(0, 0);
        panel.notch = view->notchRect().toRect();
        panel.drawsPill = false;
        QObject::connect(view, &NotchView::openChanged, [](bool open) { report(QString("open %1").arg(open ? 1 : 0)); });
        QObject::connect(view, &NotchView::tabChanged, [](NotchTab tab) { report("tab " + caseName(tab)); });
    } else {
        panel.setInputShape(panel.shape());
    }
    panel.show();

    // Announce once both windows are mapped and drawn.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!below.windowHandle() || !below.windowHandle()->isExposed() || !panel.windowHandle() ||
            !panel.windowHandle()->isExposed())
            return;
        poll.stop();
        const QRect g = panel.geometry();
        const QRect n = panel.notch.translated(g.topLeft());
        report(QString("ready %1 %2 %3 %4 %5 %6 %7 %8 %9 %10")
                   .arg(below.winId())
                   .arg(panel.winId())
                   .arg(g.x())
                   .arg(g.y())
                   .arg(g.width())
                   .arg(g.height())
                   .arg(n.x())
                   .arg(n.y())
                   .arg(n.width())
                   .arg(n.height()));
        report(QString("window %1 %2")
                   .arg(panel.isComposited() ? "composited" : "opaque",
                        panel.mask().isEmpty() ? "unmasked" : "masked"));
    });
    poll.start(20);

    EmojiEffect::Environment env;
    env.canSplash = [] { return x11::compositing(); };
    env.splashShown = [&] { panel.raise(); };
    EmojiEffect effect(env);
    QTimer splashWatch;
    QObject::connect(&splashWatch, &QTimer::timeout, [&] {
        QWidget* w = effect.splashWindow();
        static bool announced = false;
        if (w && !announced && w->windowHandle() && w->windowHandle()->isExposed()) {
            announced = true;
            report(QString("splash %1").arg(w->winId()));
        } else if (!w && announced) {
            announced = false;
            splashWatch.stop();
            report("splash closed");
        }
    });

    // The open card shows once the notch has grown: say where its tab bar is.
    QTimer cardWatch;
    bool barReported = false;
    QObject::connect(&cardWatch, &QTimer::timeout, [&] {
        OpenNotchView* card = view ? view->openCard() : nullptr;
        const bool shown = card && card->isVisible();
        if (shown && !barReported) {
            const QPoint at = card->tabBar()->mapToGlobal(QPoint(0, 0));
            report(QString("bar %1 %2").arg(at.x()).arg(at.y()));
        }
        barReported = shown;
    });
    // Once the notch has come to rest after moving, its size: "settled <w> <h>".
    QRect lastRect;
    bool moving = false;
    QObject::connect(&cardWatch, &QTimer::timeout, [&] {
        if (!view)
            return;
        const QRect now = view->notchRect().toAlignedRect();
        if (now != lastRect)
            moving = true;
        else if (moving && now == view->targetNotchRect().toAlignedRect()) {
            moving = false;
            report(QString("settled %1 %2").arg(now.width()).arg(now.height()));
        }
        lastRect = now;
    });
    cardWatch.start(20);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        const QByteArray command(buffer, static_cast<int>(std::max<ssize_t>(n, 0)));
        if (n <= 0 || command.contains("quit")) {
            app.quit();
        } else if (command.contains("splash")) {
            effect.splash({QString::fromUtf8("\U0001F618"), QString::fromUtf8("\u2B50")});
            splashWatch.start(20);
        }
    });
    // Never outlive a test that forgot us.
    QTimer::singleShot(60000, &app, &QApplication::quit);
    return app.exec();
}
