#include "kit/tickers.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace vm {

FrameTicker::FrameTicker(Clock& clock, QObject* parent)
    : FrameTicker(clock, [&clock] { return FrameClock::forPrimaryScreen(clock); }, parent) {}

FrameTicker::FrameTicker(Clock& clock, FrameClockFactory makeFrameClock, QObject* parent)
    : QObject(parent), clock_(clock), makeFrameClock_(std::move(makeFrameClock)) {}

FrameTicker::~FrameTicker() {
    for (const Entry& e : entries_)
        if (e.rest)
            clock_.cancel(e.rest);
    if (link_)
        link_->stop();
}

FrameTicker& FrameTicker::shared() {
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

bool FrameTicker::wantsFrames() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.rest; });
}

bool FrameTicker::othersWantFrames(const QObject* context) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return !e.rest && e.key != context; });
}

template <typename Pred>
void FrameTicker::erase(Pred pred) {
    // An erased animation's pending wake goes with it.
    for (const Entry& e : entries_)
        if (e.rest && pred(e))
            clock_.cancel(e.rest);
    std::erase_if(entries_, pred);
}

void FrameTicker::run(QObject* context, Frame frame) {
    stop(context);
    entries_.push_back({context, context, std::move(frame), ++generation_});
    ensureTicking();
}

void FrameTicker::stop(QObject* context) {
    erase([&](const Entry& e) { return e.key == context; });
    stopTickingWhenIdle();
}

void FrameTicker::restUntil(QObject* context, double at) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == context; });
    if (it == entries_.end())
        return;
    if (it->rest)
        clock_.cancel(it->rest);
    QPointer<FrameTicker> self(this);
    it->rest = clock_.schedule(at - now(), Clock::Kind::Suspending, [self, key = it->key, generation = it->generation] {
        if (self)
            self->wake(key, generation);
    });
    stopTickingWhenIdle();
}

void FrameTicker::wake(QObject* key, quint64 generation) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.key == key && e.generation == generation; });
    if (it == entries_.end())
        return;
    it->rest = 0;
    if (!it->context) {
        entries_.erase(it);
        return;
    }
    // With nothing else taking frames the frame clock is stopped: the frame due now is delivered
    // at once rather than on the clock's first tick a period later (one wakeup instead of two).
    if (!paused_ && !isTicking()) {
        tick();
        if (wantsFrames())
            ensureTicking();
        return;
    }
    ensureTicking();
}

void FrameTicker::setPaused(bool paused) {
    if (paused == paused_)
        return;
    paused_ = paused;
    if (paused_) {
        if (link_)
            link_->stop();
    } else if (wantsFrames()) {
        ensureTicking();
    }
    emit pausedChanged(paused_);
}

void FrameTicker::ensureTicking() {
    if (paused_)
        return;
    // Frames follow the display's period on a fixed grid (not a rounded millisecond timer,
    // which would drift against the display and drop a frame every second or so).
    if (!link_ && makeFrameClock_)
        link_ = makeFrameClock_();
    if (link_ && !link_->isRunning())
        link_->start([this](double, double) { tick(); });
}

void FrameTicker::stopTickingWhenIdle() {
    if (!wantsFrames() && link_)
        link_->stop();
}

void FrameTicker::tick() {
    if (paused_)
        return;
    const double t = now();
    // Callbacks may start, stop or replace animations; only the entries that existed when the
    // frame began are called, each at most once, and one that was replaced meanwhile is skipped.
    const quint64 upTo = generation_;
    std::vector<std::pair<QObject*, quint64>> due;
    for (const auto& e : entries_)
        if (e.generation <= upTo && !e.rest)
            due.emplace_back(e.key, e.generation);
    for (const auto& entry : due) {
        // Named copies: clang 14 does not let a lambda capture a structured binding.
        const auto isThis = [key = entry.first, generation = entry.second](const Entry& e) {
            return e.key == key && e.generation == generation;
        };
        auto it = std::find_if(entries_.begin(), entries_.end(), isThis);
        // Gone, or sent to rest by an earlier callback of this frame.
        if (it == entries_.end() || it->rest)
            continue;
        if (!it->context) {
            entries_.erase(it);
            continue;
        }
        Frame frame = it->frame; // the callback may erase its own entry
        const bool again = frame(t);
        if (!again) {
            erase(isThis);
        }
    }
    erase([](const Entry& e) { return !e.context; });
    stopTickingWhenIdle();
}

MinuteTicker::MinuteTicker(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

MinuteTicker::~MinuteTicker() {
    stop();
}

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
    schedule();
    if (changed)
        emit minuteChanged(now);
}

} // namespace vm
