#include "platform/frame_clock.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace vm {
namespace {

// Linux gives widgets no vsync callback, so frames are paced by a precise timer on a fixed grid
// of the screen's period. A tick that comes late skips to the next grid point, as a display
// would: the gap then spans several periods and shows up as dropped frames.
class ScreenFrameClock final : public FrameClock {
public:
    ScreenFrameClock(Clock& clock, double hz) : clock_(clock), period_(1.0 / hz) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { tick(); });
    }

    void start(Callback onFrame) override {
        callback_ = std::move(onFrame);
        if (timer_.isActive())
            return;
        origin_ = clock_.uptime();
        next_ = 1;
        arm();
    }

    void stop() override {
        timer_.stop();
        callback_ = nullptr;
    }

    bool isRunning() const override { return timer_.isActive(); }

private:
    void arm() {
        const double due = origin_ + double(next_) * period_;
        const double wait = std::max(0.0, due - clock_.uptime());
        timer_.start(static_cast<int>(std::lround(wait * 1000.0)));
    }

    void tick() {
        const double now = clock_.uptime();
        // The grid point at or before now is this frame; the one after it is the next target.
        const auto n = static_cast<qint64>(std::floor((now - origin_) / period_));
        next_ = std::max(next_, n);
        const double timestamp = origin_ + double(next_) * period_;
        ++next_;
        arm();
        if (callback_) {
            const Callback cb = callback_; // the callback may stop or restart this clock
            cb(timestamp, timestamp + period_);
        }
    }

    Clock& clock_;
    const double period_;
    QTimer timer_;
    Callback callback_;
    double origin_ = 0;
    qint64 next_ = 1;
};

} // namespace

std::unique_ptr<FrameClock> FrameClock::forPrimaryScreen(Clock& clock) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return nullptr;
    const double hz = screen->refreshRate();
    return std::make_unique<ScreenFrameClock>(clock, hz >= 1.0 ? hz : 60.0);
}

} // namespace vm
