// The floor of any 60 fps repaint on this desktop: a bare Qt window that moves a 40 × 40 box by
// one pixel every display frame, repainting only the box's old and new places. The measuring
// scripts run it beside the app and give the app's costs as ratios to its cost in the same run,
// so the figures compare across machines and loads.
#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace {

class FloorWindow : public QWidget {
public:
    FloorWindow() {
        setWindowTitle(QStringLiteral("Floor"));
        resize(760, 480);
        setAttribute(Qt::WA_OpaquePaintEvent);
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &FloorWindow::frame);
        clock_.start();
        schedule();
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.fillRect(e->rect(), QColor(246, 242, 250));
        p.fillRect(box(), QColor(232, 84, 128));
    }

private:
    QRect box() const { return {20 + step_ % (width() - 80), height() / 2 - 20, 40, 40}; }

    void frame() {
        const QRect before = box();
        ++step_;
        update(before.united(box()));
        schedule();
    }
    // Each frame on the next 1/60 s boundary of the window's own clock, so the rate holds at 60
    // however late a timer fires.
    void schedule() {
        const double now = clock_.nsecsElapsed() / 1e9;
        const double next = (std::floor(now * 60) + 1) / 60;
        timer_.start(static_cast<int>(std::ceil((next - now) * 1000)));
    }

    QTimer timer_;
    QElapsedTimer clock_;
    int step_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    FloorWindow w;
    w.show();
    return app.exec();
}
