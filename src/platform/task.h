#pragma once

// Coroutine tasks on the Qt main thread.
//
// A Task<T> is a lazily started coroutine: it runs when awaited by another task, or when handed
// to vm::spawn(), which starts it detached and returns a TaskHandle to cancel it. Cancellation is
// cooperative, as in structured task runtimes: cancel() sets a flag shared by the whole chain of
// awaiting tasks, and the suspension points of this runtime (sleep, awaiting a reply or signal,
// checkCancellation) throw vm::Cancelled once it is set. A task suspended at one of them is woken
// at once (on the clock's next turn, never inside cancel() itself).
//
// Lifetime: a spawned task may be bound to a QObject context. When the context is destroyed, a
// task suspended at one of this runtime's awaiters is destroyed in place (its locals are
// destroyed, nothing after the suspension point runs), so no continuation touches a dead object.

#include "platform/clock.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

class QNetworkReply;

namespace vm {

// Thrown at a suspension point of a cancelled task.
struct Cancelled : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
};

// Shared by one chain of tasks (a spawned task and everything it awaits).
class CancelState {
public:
    bool isCancelled() const { return cancelled_; }
    void cancel();

    // The awaiter the chain is suspended at registers how to wake it early on cancellation.
    void setWaker(std::function<void()> waker) { waker_ = std::move(waker); }
    void clearWaker() { waker_ = nullptr; }

    // True while the chain is parked at one of this runtime's awaiters (safe to destroy).
    bool parked = false;

private:
    bool cancelled_ = false;
    std::function<void()> waker_;
};

namespace detail {

struct PromiseBase {
    std::shared_ptr<CancelState> cancel = std::make_shared<CancelState>();
    std::coroutine_handle<> continuation;
    std::exception_ptr error;

    void unhandled_exception() noexcept { error = std::current_exception(); }

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) const noexcept {
            auto next = h.promise().continuation;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };
};

template <class T>
struct ValuePromise : PromiseBase {
    std::optional<T> value;
    template <class U>
    void return_value(U&& v) { value.emplace(std::forward<U>(v)); }
    T take() {
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <>
struct ValuePromise<void> : PromiseBase {
    void return_void() noexcept {}
    void take() {
        if (error)
            std::rethrow_exception(error);
    }
};

// Base for awaiters that park the chain: registers the cancellation waker and the parked flag,
// and cleans both up however the awaiter ends (resumed, cancelled or destroyed with its frame).
class ParkingAwaiter {
public:
    ParkingAwaiter() = default;
    ParkingAwaiter(const ParkingAwaiter&) = delete;
    ParkingAwaiter& operator=(const ParkingAwaiter&) = delete;
    ~ParkingAwaiter() { unpark(); }

protected:
    template <class P>
    bool prepare(std::coroutine_handle<P> h) {
        state_ = h.promise().cancel;
        handle_ = h;
        return !state_->isCancelled();
    }
    void park(Clock& clock, std::function<void()> onCancel);
    void resumeNow();
    void unpark();
    void throwIfCancelled() const {
        if (cancelled_)
            throw Cancelled{};
    }
    bool cancelled_ = false;

private:
    std::shared_ptr<CancelState> state_;
    std::coroutine_handle<> handle_;
    Clock* clock_ = nullptr;
    Clock::TimerId wakeTimer_ = 0;
};

} // namespace detail

template <class T = void>
class [[nodiscard]] Task {
public:
    struct promise_type : detail::ValuePromise<T> {
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        detail::PromiseBase::FinalAwaiter final_suspend() noexcept { return {}; }
    };

    Task() = default;
    Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    bool valid() const { return bool(h_); }

    struct Awaiter {
        std::coroutine_handle<promise_type> child;
        bool await_ready() const noexcept { return !child || child.done(); }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
            // The child joins the awaiting chain: it shares its cancellation.
            child.promise().cancel = parent.promise().cancel;
            child.promise().continuation = parent;
            return child;
        }
        T await_resume() { return child.promise().take(); }
    };
    Awaiter operator co_await() && noexcept { return Awaiter{h_}; }

private:
    explicit Task(std::coroutine_handle<promise_type> h) : h_(h) {}
    void reset() {
        if (h_)
            h_.destroy();
        h_ = {};
    }
    std::coroutine_handle<promise_type> h_;
};

// Control block of a spawned task.
struct TaskControl;

class TaskHandle {
public:
    TaskHandle() = default;
    // Asks the task to stop; a suspended task wakes and sees vm::Cancelled.
    void cancel();
    // Destroys the task where it is parked (if it is parked); otherwise cancels it.
    void kill();
    bool isDone() const;
    bool isCancelled() const;
    explicit operator bool() const { return bool(control_); }

private:
    friend TaskHandle spawn(Task<void>, QObject*);
    explicit TaskHandle(std::shared_ptr<TaskControl> c) : control_(std::move(c)) {}
    std::shared_ptr<TaskControl> control_;
};

// Starts the task now (it runs until its first suspension before spawn returns). With a context,
// the task dies with it. An error other than Cancelled that escapes the task is logged.
TaskHandle spawn(Task<void> task, QObject* context = nullptr);

// A handle that kills its task when it is replaced or destroyed: for tasks owned by an object.
class ScopedTask {
public:
    ScopedTask() = default;
    ScopedTask(TaskHandle h) : handle_(std::move(h)) {}
    ScopedTask(ScopedTask&&) = default;
    ScopedTask& operator=(ScopedTask&& o) noexcept {
        if (this != &o) {
            handle_.kill();
            handle_ = std::move(o.handle_);
        }
        return *this;
    }
    ~ScopedTask() { handle_.kill(); }
    TaskHandle& handle() { return handle_; }
    void cancel() { handle_.cancel(); }
    bool isRunning() const { return handle_ && !handle_.isDone(); }

private:
    TaskHandle handle_;
};

// --- Suspension points ---------------------------------------------------------------------

// Sleeps for `seconds` of the given kind of time on `clock`. Throws Cancelled when cancelled.
class SleepAwaiter : public detail::ParkingAwaiter {
public:
    SleepAwaiter(Clock& clock, double seconds, Clock::Kind kind)
        : clock_(clock), seconds_(seconds), kind_(kind) {}
    ~SleepAwaiter() { clock_.cancel(timer_); }
    bool await_ready() const noexcept { return false; }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) {
        if (!prepare(h)) {
            cancelled_ = true;
            return false;
        }
        start();
        return true;
    }
    void await_resume() const { throwIfCancelled(); }

private:
    void start();
    Clock& clock_;
    double seconds_;
    Clock::Kind kind_;
    Clock::TimerId timer_ = 0;
};

inline SleepAwaiter sleep(Clock& clock, double seconds, Clock::Kind kind = Clock::Kind::Suspending) {
    return SleepAwaiter(clock, seconds, kind);
}

// Resumes in a later turn of the main thread's event loop than the one it is awaited in, so work
// split by it runs in turns of their own, each short. (A zero-second sleep does not promise
// that: its timer may fall due, and run, before the turn that set it ends.) Throws Cancelled
// when cancelled.
class NextTurnAwaiter : public detail::ParkingAwaiter {
public:
    explicit NextTurnAwaiter(Clock& clock) : clock_(clock) {}
    ~NextTurnAwaiter();
    bool await_ready() const noexcept { return false; }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) {
        if (!prepare(h)) {
            cancelled_ = true;
            return false;
        }
        start();
        return true;
    }
    void await_resume() const { throwIfCancelled(); }

private:
    struct Link {
        NextTurnAwaiter* waiting = nullptr;
    };
    void start();
    Clock& clock_;
    std::shared_ptr<Link> link_;
};

inline NextTurnAwaiter nextTurn(Clock& clock = Clock::system()) {
    return NextTurnAwaiter(clock);
}

// Lets one task at a time through a section (single flight); the others wait their turn, in
// order of arrival. Entering is a suspension point: a waiter that is cancelled throws
// Cancelled and gives up its place. Main thread only; the gate must outlive its users.
class TaskGate {
public:
    // Held while inside; its end lets the next waiter in.
    class Pass {
    public:
        Pass() = default;
        Pass(Pass&& o) noexcept : gate_(std::exchange(o.gate_, nullptr)) {}
        Pass& operator=(Pass&&) = delete;
        ~Pass() {
            if (gate_)
                gate_->leave();
        }

    private:
        friend class TaskGate;
        explicit Pass(TaskGate* gate) : gate_(gate) {}
        TaskGate* gate_ = nullptr;
    };

    class Awaiter : public detail::ParkingAwaiter {
    public:
        Awaiter(TaskGate& gate, Clock& clock) : gate_(gate), clock_(clock) {}
        ~Awaiter() { gate_.forget(this); }
        bool await_ready() const noexcept { return false; }
        template <class P>
        bool await_suspend(std::coroutine_handle<P> h) {
            if (!prepare(h)) {
                cancelled_ = true;
                return false;
            }
            if (!gate_.busy_) {
                gate_.busy_ = true;
                admitted_ = true;
                return false;
            }
            gate_.waiting_.push_back(this);
            park(clock_, [this] { gate_.forget(this); });
            return true;
        }
        Pass await_resume() {
            throwIfCancelled();
            admitted_ = false;
            return Pass(&gate_);
        }

    private:
        friend class TaskGate;
        TaskGate& gate_;
        Clock& clock_;
        bool admitted_ = false;      // the gate is held for this awaiter
        Clock::TimerId admitTimer_ = 0; // wakes it once admitted
    };

    TaskGate() = default;
    TaskGate(const TaskGate&) = delete;
    TaskGate& operator=(const TaskGate&) = delete;

    // Waits until the gate is free, then holds it until the returned pass ends.
    Awaiter enter(Clock& clock = Clock::system()) { return Awaiter(*this, clock); }
    bool isBusy() const { return busy_; }

private:
    void leave();
    void forget(Awaiter* waiter);

    bool busy_ = false;
    std::deque<Awaiter*> waiting_;
};

// Whether the current task was cancelled, without throwing (never suspends).
struct IsCancelled {
    bool cancelled = false;
    bool await_ready() const noexcept { return false; }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) noexcept {
        cancelled = h.promise().cancel->isCancelled();
        return false;
    }
    bool await_resume() const noexcept { return cancelled; }
};
inline IsCancelled isCancelled() { return {}; }

// Throws Cancelled when the current task was cancelled; otherwise does nothing.
struct CheckCancellation : IsCancelled {
    void await_resume() const {
        if (cancelled)
            throw Cancelled{};
    }
};
inline CheckCancellation checkCancellation() { return {}; }

// Waits for a network reply to finish. On cancellation the reply is aborted and Cancelled thrown.
// The caller keeps ownership of the reply.
class ReplyAwaiter : public detail::ParkingAwaiter {
public:
    ReplyAwaiter(QNetworkReply* reply, Clock& clock);
    ~ReplyAwaiter();
    bool await_ready() const noexcept;
    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) {
        if (!prepare(h)) {
            cancelled_ = true;
            abort();
            return false;
        }
        start();
        return true;
    }
    void await_resume() const { throwIfCancelled(); }

private:
    void start();
    void abort();
    void disconnectAll();
    QPointer<QNetworkReply> reply_;
    Clock& clock_;
    QMetaObject::Connection connection_, destroyed_;
};

inline ReplyAwaiter finished(QNetworkReply* reply, Clock& clock = Clock::system()) {
    return ReplyAwaiter(reply, clock);
}

// Waits for the next emission of a signal and returns its arguments as a tuple. Throws
// Cancelled when cancelled, or when the sender is destroyed first.
template <class Obj, class... Args>
class SignalAwaiter : public detail::ParkingAwaiter {
public:
    using Result = std::tuple<std::decay_t<Args>...>;
    SignalAwaiter(Obj* sender, void (Obj::*signal)(Args...), Clock& clock)
        : sender_(sender), signal_(signal), clock_(clock) {}
    ~SignalAwaiter() {
        QObject::disconnect(connection_);
        QObject::disconnect(destroyed_);
    }
    bool await_ready() const noexcept { return false; }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) {
        if (!prepare(h) || !sender_) {
            cancelled_ = true;
            return false;
        }
        connection_ = QObject::connect(sender_, signal_, [this](Args... args) {
            disconnectAll();
            result_.emplace(std::forward<Args>(args)...);
            resumeNow();
        });
        destroyed_ = QObject::connect(sender_, &QObject::destroyed, [this] {
            disconnectAll();
            cancelled_ = true;
            resumeNow();
        });
        park(clock_, [this] { disconnectAll(); });
        return true;
    }
    Result await_resume() {
        throwIfCancelled();
        return std::move(*result_);
    }

private:
    void disconnectAll() {
        QObject::disconnect(connection_);
        QObject::disconnect(destroyed_);
    }
    QPointer<Obj> sender_;
    void (Obj::*signal_)(Args...);
    Clock& clock_;
    QMetaObject::Connection connection_, destroyed_;
    std::optional<Result> result_;
};

template <class Obj, class... Args>
SignalAwaiter<Obj, Args...> nextSignal(Obj* sender, void (Obj::*signal)(Args...),
                                       Clock& clock = Clock::system()) {
    return SignalAwaiter<Obj, Args...>(sender, signal, clock);
}

} // namespace vm
