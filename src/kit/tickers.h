#pragma once

#include "platform/clock.h"
#include "platform/frame_clock.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace vm {

// Drives frame-by-frame animations on the display's frame clock, and only while something
// animates: each animation is a callback that draws its next frame from the time it is given and
// says whether it wants another. Time is the clock's monotonic uptime, so tests step frames in
// virtual time with tick().
class FrameTicker : public QObject {
    Q_OBJECT
public:
    // now: seconds of Clock::uptime(); return true to be called again next frame.
    using Frame = std::function<bool(double now)>;
    // Makes the frame clock when the first animation starts; may give none (no screen).
    using FrameClockFactory = std::function<std::unique_ptr<FrameClock>()>;

    // Paced by the primary screen's frame clock on `clock`.
    explicit FrameTicker(Clock& clock, QObject* parent = nullptr);
    FrameTicker(Clock& clock, FrameClockFactory makeFrameClock, QObject* parent = nullptr);
    ~FrameTicker() override;
    // The process's ticker on the system clock (main thread).
    static FrameTicker& shared();

    Clock& clock() const { return clock_; }
    double now() const;

    // Runs `frame` every frame until it returns false or `context` is destroyed. One animation
    // per context: running another for the same context replaces it. The first call comes on
    // the next frame, not at once.
    void run(QObject* context, Frame frame);
    void stop(QObject* context);
    // The animation of `context` holds still until `at` (ticker time): it stays running but gets
    // no frames, and costs none (the frame clock stops when nothing else wants frames); a timer
    // on the clock gives it frames again at `at`: a frame at once when nothing else takes frames,
    // else from the frame clock's next one. Running or stopping the context ends the rest.
    void restUntil(QObject* context, double at);
    bool isRunning() const { return !entries_.empty(); }
    bool isRunning(const QObject* context) const;
    // Whether an animation wants the next frame (false while every running one rests).
    bool wantsFrames() const;
    // Whether an animation other than that of `context` wants the next frame.
    bool othersWantFrames(const QObject* context) const;

    // Delivers one frame now; the frame clock calls it, tests call it after moving the virtual
    // clock.
    void tick();

    // Whether the frame clock is delivering frames.
    bool isTicking() const { return link_ && link_->isRunning(); }

    // While paused (nobody can see the screen) no animation gets frames and the frame clock
    // stops; animations keep their places and go on from the time of the first frame after.
    void setPaused(bool paused);
    bool isPaused() const { return paused_; }

signals:
    void pausedChanged(bool paused);

private:
    struct Entry {
        QObject* key;
        QPointer<QObject> context;
        Frame frame;
        quint64 generation;
        Clock::TimerId rest = 0; // the wake from a rest, while resting
    };
    template <typename Pred> void erase(Pred pred);
    void wake(QObject* key, quint64 generation);
    void ensureTicking();
    void stopTickingWhenIdle();

    Clock& clock_;
    FrameClockFactory makeFrameClock_;
    std::unique_ptr<FrameClock> link_;
    std::vector<Entry> entries_;
    quint64 generation_ = 0;
    bool paused_ = false;
};

// Calls back at every boundary of the wall clock's minutes (hh:mm:00), for views whose text
// changes with the time ("away" ending, "5m ago" turning into "6m ago"). Waits on continuous time
// so a sleeping machine fires at once on waking, and re-reads the wall clock on every firing, so
// a clock that jumps costs at most one late or spurious call.
class MinuteTicker : public QObject {
    Q_OBJECT
public:
    explicit MinuteTicker(Clock& clock, QObject* parent = nullptr);
    ~MinuteTicker() override;

    void start();
    void stop();
    bool isActive() const { return timer_ != 0; }

    // Seconds from `now` to the next minute boundary after it (in (0, 60]).
    static double secondsToNextMinute(Date now);

signals:
    // The minute boundary that passed (the wall-clock time when the callback runs).
    void minuteChanged(vm::Date now);

private:
    void schedule();
    void fire();

    Clock& clock_;
    Clock::TimerId timer_ = 0;
    qint64 lastMinute_ = 0;
};

} // namespace vm
