// Puts a plain window and the notch panel on an X display and reports what happens, for the
// panel test: velmarin-panel-probe [--compositor] (with DISPLAY set and QT_QPA_PLATFORM=xcb).
// With --compositor it first waits for a compositing manager to come up ("no compositor" if none
// does). Prints "ready <below window> <panel window> <x> <y> <w> <h> <notch x> <notch y> <notch w>
// <notch h>" once both windows are up (global coordinates), then "window composited|opaque
// masked|unmasked", then "click below|panel <x> <y>" for every press either window gets. On
// "splash" it plays a full-screen emoji splash: "splash <window>" once its window is up (the
// notch panel raised above it) and "splash closed" when it is hidden. Quits on "quit" or end of
// input.
//
// With --notch the panel holds the real notch view (over a preview couple, stand-in pages) instead
// of a drawn pill, and the probe also prints "open 1|0" when the notch opens or closes, "bar <x>
// <y>" (the tab bar's global top left) and "gear <x> <y>" (the settings button's centre) once the
// open card shows, and "tab <case>" on every page change, and "settled <w> <h>" each time the
// notch comes to rest after moving. On "pour" it pours a heart out of the notch and holds it 0.6 s
// in (the pours' clock stands still), on "pour on" lets it run to its end ("pour ended"). With --settings the gear shows the real settings page: "picker <x> <y>" (the
// anniversary button's centre) once it shows, "popover <x> <y> <w> <h>" when the calendar opens,
// "together <yyyy-MM-dd>" for every date the couple state takes, and on "state" the line "state
// open=<0|1> choosing=<0|1>".
#include "model/calendar.h"
#include "notch/effect/emoji_effect.h"
#include "notch/notch_header.h"
#include "notch/notch_geometry.h"
#include "notch/notch_panel.h"
#include "notch/notch_view.h"
#include "notch/open_notch_view.h"
#include "kit/shapes.h"
#include "settings/anniversary_picker.h"
#include "settings/settings_panel.h"
#include "state/app_state.h"
#include "testing/platform/virtual_clock.h"
#include "testing/state/preview_couple.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDeadlineTimer>
#include <QMouseEvent>
#include <QPointer>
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
        // Generous: on a busy machine the manager can take a while to claim its selection.
        const QDeadlineTimer deadline(30000);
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
    EmojiEffect::Environment env;
    env.canSplash = [] { return x11::compositing(); };
    env.splashShown = [&] { panel.raise(); };
    EmojiEffect effect(env);
    // The pours run on a clock of their own that stands still between commands, so a screenshot
    // sees them at a known moment.
    VirtualClock pourClock;
    EmojiEffect::Environment pourEnv;
    pourEnv.clock = &pourClock;
    EmojiEffect pours(pourEnv);

    std::unique_ptr<PreviewCouple> couple;
    NotchView* view = nullptr;
    if (app.arguments().contains("--notch")) {
        // The real view: it hands the panel its input region itself.
        couple = std::make_unique<PreviewCouple>("Ana", "Ben");
        NotchViewServices services;
        services.clock = &Clock::system();
        SettingsFactory settings;
        if (app.arguments().contains("--settings")) {
            SettingsServices settingsServices;
            settingsServices.relaunch.startNewInstance = [] { return false; };
            settingsServices.relaunch.quit = [] {};
            settings = SettingsPanel::factory(settingsServices);
            QObject::connect(&couple->state(), &AppState::togetherSinceChanged, [&couple] {
                if (auto since = couple->state().togetherSince())
                    report("together " + localDay(*since).toString(Qt::ISODate));
            });
        }
        view = new NotchView(couple->state(), *geometry, {}, settings, services, &panel);
        view->move(0, 0);
        view->showPours(pours);
        QObject::connect(&pours, &EmojiEffect::poursChanged, [&pours] {
            if (pours.pours().isEmpty())
                report("pour ended");
        });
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
        const QRegion whole(QRect(QPoint(), panel.size() * panel.devicePixelRatio()));
        report(QString("window %1 %2")
                   .arg(panel.isComposited() ? "composited" : "opaque",
                        x11::boundingShape(static_cast<quint32>(panel.winId())) == whole ? "unmasked" : "masked"));
    });
    poll.start(20);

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
            const QPoint gear = view->header()->mapToGlobal(view->header()->gearRect().center().toPoint());
            report(QString("gear %1 %2").arg(gear.x()).arg(gear.y()));
        }
        barReported = shown;
    });
    // The settings page's anniversary button, and its calendar.
    QPointer<AnniversaryPicker> reportedPicker;
    bool popoverReported = false;
    QObject::connect(&cardWatch, &QTimer::timeout, [&] {
        OpenNotchView* card = view ? view->openCard() : nullptr;
        auto* picker = card && card->isVisible() && card->settingsPanel()
                           ? card->settingsPanel()->findChild<AnniversaryPicker*>()
                           : nullptr;
        if (picker && picker->isVisible() && picker != reportedPicker) {
            reportedPicker = picker;
            const QPoint at = picker->mapToGlobal(picker->rect().center());
            report(QString("picker %1 %2").arg(at.x()).arg(at.y()));
        }
        QWidget* calendar = picker ? picker->calendar() : nullptr;
        const bool open = calendar && calendar->window()->windowHandle() && calendar->window()->windowHandle()->isExposed();
        if (open && !popoverReported) {
            const QRect g = calendar->window()->frameGeometry();
            report(QString("popover %1 %2 %3 %4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()));
        }
        popoverReported = open;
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
        } else if (command.contains("state")) {
            OpenNotchView* card = view ? view->openCard() : nullptr;
            auto* picker = card && card->settingsPanel() ? card->settingsPanel()->findChild<AnniversaryPicker*>() : nullptr;
            report(QString("state open=%1 choosing=%2")
                       .arg(view && view->isOpen() ? 1 : 0)
                       .arg(picker && picker->isChoosing() ? 1 : 0));
        } else if (command.contains("pour on")) {
            pourClock.advance(2);
        } else if (command.contains("pour")) {
            pours.pour(QString::fromUtf8("\u2764\uFE0F"));
            // The first glyph well out of the notch, the last one just leaving it.
            pourClock.advance(0.6);
        } else if (command.contains("splash")) {
            effect.splash({QString::fromUtf8("\U0001F618"), QString::fromUtf8("\u2B50")});
            splashWatch.start(20);
        }
    });
    // Never outlive a test that forgot us.
    QTimer::singleShot(60000, &app, &QApplication::quit);
    return app.exec();
}
