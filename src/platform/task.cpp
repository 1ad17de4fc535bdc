#include "platform/task.h"

#include <QCoreApplication>
#include <QNetworkReply>

#include <algorithm>
#include <QtDebug>

namespace vm {

void CancelState::cancel() {
    if (cancelled_)
        return;
    cancelled_ = true;
    if (auto waker = std::exchange(waker_, nullptr))
        waker();
}

namespace detail {

void ParkingAwaiter::park(Clock& clock, std::function<void()> onCancel) {
    clock_ = &clock;
    state_->parked = true;
    state_->setWaker([this, onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
        cancelled_ = true;
        // Wake on the clock's next turn, never inside the caller's cancel().
        wakeTimer_ = clock_->schedule(0, Clock::Kind::Suspending, [this] {
            wakeTimer_ = 0;
            resumeNow();
        });
    });
}

void ParkingAwaiter::unpark() {
    if (state_) {
        state_->parked = false;
        state_->clearWaker();
    }
    if (wakeTimer_ && clock_)
        clock_->cancel(std::exchange(wakeTimer_, 0));
}

void ParkingAwaiter::resumeNow() {
    unpark();
    auto h = std::exchange(handle_, {});
    if (h)
        h.resume(); // `this` may be gone after this call
}

} // namespace detail

// --- TaskGate ---------------------------------------------------------------------------------

void TaskGate::leave() {
    busy_ = false;
    if (waiting_.empty())
        return;
    Awaiter* next = waiting_.front();
    waiting_.pop_front();
    busy_ = true;
    next->admitted_ = true;
    // Wake it on the clock's next turn, never inside the holder's own code.
    next->admitTimer_ = next->clock_.schedule(0, Clock::Kind::Suspending, [next] {
        next->admitTimer_ = 0;
        next->resumeNow();
    });
}

// The waiter gives up (cancelled, or destroyed with its task): out of the line, and when the
// gate was already held for it, on to the next.
void TaskGate::forget(Awaiter* waiter) {
    if (auto it = std::find(waiting_.begin(), waiting_.end(), waiter); it != waiting_.end()) {
        waiting_.erase(it);
        return;
    }
    if (!waiter->admitted_ || !waiter->admitTimer_)
        return;
    waiter->clock_.cancel(std::exchange(waiter->admitTimer_, 0));
    waiter->admitted_ = false;
    leave();
}

// --- spawn -----------------------------------------------------------------------------------

struct TaskControl {
    std::shared_ptr<CancelState> cancel = std::make_shared<CancelState>();
    std::coroutine_handle<> frame; // the detached runner, while it lives
    bool done = false;
    QMetaObject::Connection contextConnection;
};

namespace {

struct Detached {
    struct promise_type : detail::PromiseBase {
        Detached get_return_object() {
            return Detached{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
    };
    std::coroutine_handle<promise_type> handle;
};

Detached runDetached(Task<void> task, std::shared_ptr<TaskControl> control) {
    try {
        co_await std::move(task);
    } catch (const Cancelled&) {
    } catch (const std::exception& e) {
        qWarning("task ended with an unhandled error: %s", e.what());
    } catch (...) {
        qWarning("task ended with an unhandled error");
    }
    control->done = true;
    control->frame = {};
    QObject::disconnect(control->contextConnection);
}

void killControl(const std::shared_ptr<TaskControl>& control) {
    if (!control || control->done)
        return;
    control->cancel->cancel();
    if (control->frame && control->cancel->parked) {
        auto frame = std::exchange(control->frame, {});
        control->done = true;
        QObject::disconnect(control->contextConnection);
        control->cancel->parked = false;
        frame.destroy();
    }
}

} // namespace

TaskHandle spawn(Task<void> task, QObject* context) {
    auto control = std::make_shared<TaskControl>();
    auto runner = runDetached(std::move(task), control);
    runner.handle.promise().cancel = control->cancel;
    control->frame = runner.handle;
    if (context) {
        std::weak_ptr<TaskControl> weak = control;
        control->contextConnection =
            QObject::connect(context, &QObject::destroyed, [weak] { killControl(weak.lock()); });
    }
    runner.handle.resume();
    return TaskHandle(control);
}

void TaskHandle::cancel() {
    if (control_ && !control_->done)
        control_->cancel->cancel();
}

void TaskHandle::kill() { killControl(control_); }

bool TaskHandle::isDone() const { return !control_ || control_->done; }

bool TaskHandle::isCancelled() const { return control_ && control_->cancel->isCancelled(); }

// --- awaiters --------------------------------------------------------------------------------

void SleepAwaiter::start() {
    timer_ = clock_.schedule(seconds_, kind_, [this] {
        timer_ = 0;
        resumeNow();
    });
    park(clock_, [this] { clock_.cancel(std::exchange(timer_, 0)); });
}

NextTurnAwaiter::~NextTurnAwaiter() {
    if (link_)
        link_->waiting = nullptr;
}

void NextTurnAwaiter::start() {
    link_ = std::make_shared<Link>();
    link_->waiting = this;
    park(clock_, [link = link_] { link->waiting = nullptr; });
    // A posted event: the loop takes those posted while it handles posted events, and those
    // posted later in its pass (by a timer, by the window system's events), in its next pass.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [link = link_] {
            if (NextTurnAwaiter* waiting = std::exchange(link->waiting, nullptr))
                waiting->resumeNow();
        },
        Qt::QueuedConnection);
}

ReplyAwaiter::ReplyAwaiter(QNetworkReply* reply, Clock& clock) : reply_(reply), clock_(clock) {}

ReplyAwaiter::~ReplyAwaiter() { disconnectAll(); }

void ReplyAwaiter::disconnectAll() {
    QObject::disconnect(connection_);
    QObject::disconnect(destroyed_);
}

bool ReplyAwaiter::await_ready() const noexcept { return !reply_ || reply_->isFinished(); }

void ReplyAwaiter::start() {
    // A reply deleted before it finished counts as finished (its owner sees the error state).
    auto done = [this] {
        disconnectAll();
        resumeNow();
    };
    connection_ = QObject::connect(reply_.data(), &QNetworkReply::finished, done);
    destroyed_ = QObject::connect(reply_.data(), &QObject::destroyed, done);
    park(clock_, [this] {
        disconnectAll();
        abort();
    });
}

void ReplyAwaiter::abort() {
    if (reply_ && !reply_->isFinished())
        reply_->abort();
}

} // namespace vm
