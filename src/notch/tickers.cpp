/*
 * Runs per-frame animation callbacks and announces each change of the wall-clock minute.
 * FrameTicker holds one entry per context object and a repeating timer that runs only while there
 * are entries: run() adds one, and tick() calls it every frame until it returns false, is stopped
 * or its context dies. MinuteTicker instead arms a single shot on the clock, aimed at the next
 * minute boundary, and arms another each time it fires.
 */
#include "notch/tickers.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace vm {

FrameTicker::FrameTicker(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FrameTicker::tick);
}

FrameTicker& FrameTicker::shared() {
    // Built on first use with qApp as its parent, so the application object must exist before the
    // first call.
    static auto* ticker = new FrameTicker(Clock::system(), qApp);
    return *ticker;
}

double FrameTicker::now() const {
    return clock_.uptime(Clock::Kind::Suspending);
}

bool FrameTicker::isRunning(const QObject* context) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.key == context && e.context; });
}

void FrameTicker::run(QObject* context, Frame frame) {
    stop(context);
    // The key stays comparable after the object has died, while the context then reads null. The
    // fresh generation tells this entry from an earlier one with the same key.
    entries_.push_back({context, context, std::move(frame), ++generation_});
    ensureTimer();
}

void FrameTicker::stop(QObject* context) {
    std::erase_if(entries_, [&](const Entry& e) { return e.key == context; });
    if (entries_.empty())
        timer_.stop();
}

void FrameTicker::ensureTimer() {
    if (timer_.isActive())
        return;
    // Read only when the timer starts. A missing screen or a rate under 20 Hz keeps the previous
    // rate; 60 Hz gives an interval of 17 ms.
    if (auto* screen = QGuiApplication::primaryScreen(); screen && screen->refreshRate() >= 20)
        frameRate_ = screen->refreshRate();
    timer_.start(std::max(1, static_cast<int>(std::lround(1000.0 / frameRate_))));
}

void FrameTicker::tick() {
    const double t = now();
    // Callbacks may start, stop or replace animations; only the entries that existed when the
    // frame began are called, each at most once, and one that was replaced meanwhile is skipped.
    const quint64 upTo = generation_;
    // Keys and generations are copied because a callback may change entries_ and invalidate its
    // iterators.
    std::vector<std::pair<QObject*, quint64>> due;
    for (const auto& e : entries_)
        if (e.generation <= upTo)
            due.emplace_back(e.key, e.generation);
    for (const auto& [key, generation] : due) {
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.key == key && e.generation == generation; });
        if (it == entries_.end())
            continue;
        if (!it->context) {
            entries_.erase(it);
            continue;
        }
        Frame frame = it->frame; // the callback may erase its own entry
        const bool again = frame(t);
        if (!again) {
            // Matched by generation too: if the callback called run() for the same context and
            // then returned false, the new entry must stay.
            std::erase_if(entries_, [&](const Entry& e) { return e.key == key && e.generation == generation; });
        }
    }
    std::erase_if(entries_, [](const Entry& e) { return !e.context; });
    if (entries_.empty())
        timer_.stop();
}

MinuteTicker::MinuteTicker(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

MinuteTicker::~MinuteTicker() {
    stop();
}

// The result lies above 0 and up to 60: 125.5 gives 180 - 125.5 = 54.5, and exactly 120 gives 60,
// not 0.
double MinuteTicker::secondsToNextMinute(Date now) {
    const double unix = now.toUnix();
    const double next = (std::floor(unix / 60.0) + 1.0) * 60.0;
    return next - unix;
}

void MinuteTicker::start() {
    if (timer_)
        return;
    lastMinute_ = static_cast<qint64>(std::floor(clock_.now().toUnix() / 60.0));
    schedule();
}

void MinuteTicker::stop() {
    if (timer_)
        clock_.cancel(timer_);
    timer_ = 0;
}

void MinuteTicker::schedule() {
    QPointer<MinuteTicker> self(this);
    timer_ = clock_.schedule(secondsToNextMinute(clock_.now()), Clock::Kind::Continuous, [self] {
        if (self)
            self->fire();
    });
}

void MinuteTicker::fire() {
    timer_ = 0;
    const Date now = clock_.now();
    const auto minute = static_cast<qint64>(std::floor(now.toUnix() / 60.0));
    // A wall clock set back lands in an earlier minute: that is a change of minute too.
    const bool changed = minute != lastMinute_;
    lastMinute_ = minute;
    // Armed before the signal, so a slot that calls stop() cancels this new timer. If the timer
    // fired slightly early, the minute is unchanged and this waits out the rest.
    schedule();
    if (changed)
        emit minuteChanged(now);
}

} // namespace vm
