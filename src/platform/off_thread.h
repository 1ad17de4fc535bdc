#pragma once

// Work too slow for the main thread (decoding a large image) run on a pool thread, awaited by a
// task on the main thread: the task resumes on the main thread with the result. A cancelled task
// resumes at once with Cancelled and the result, when it comes, is dropped; the work itself runs
// to its end, so it must own everything it touches (capture copies).

#include "platform/task.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vm {

template <class T>
class OffThreadAwaiter : public detail::ParkingAwaiter {
public:
    OffThreadAwaiter(std::function<T()> work, Clock& clock) : work_(std::move(work)), clock_(clock) {}
    ~OffThreadAwaiter() {
        if (link_)
            link_->waiting = nullptr;
    }

    bool await_ready() const noexcept { return false; }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) {
        if (!prepare(h)) {
            cancelled_ = true;
            return false;
        }
        // Main thread only: the awaiter still waiting for the work, if any.
        link_ = std::make_shared<Link>();
        link_->waiting = this;
        park(clock_, [link = link_] { link->waiting = nullptr; });
        QThreadPool::globalInstance()->start([link = link_, work = std::move(work_)] {
            std::optional<T> value;
            std::exception_ptr error;
            try {
                value.emplace(work());
            } catch (...) {
                error = std::current_exception();
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [link, value = std::move(value), error]() mutable {
                    OffThreadAwaiter* a = link->waiting;
                    if (!a)
                        return;
                    link->waiting = nullptr;
                    a->value_ = std::move(value);
                    a->error_ = error;
                    a->resumeNow();
                },
                Qt::QueuedConnection);
        });
        return true;
    }
    T await_resume() {
        throwIfCancelled();
        if (error_)
            std::rethrow_exception(error_);
        return std::move(*value_);
    }

private:
    struct Link {
        OffThreadAwaiter* waiting = nullptr;
    };
    std::function<T()> work_;
    Clock& clock_;
    std::shared_ptr<Link> link_;
    std::optional<T> value_;
    std::exception_ptr error_;
};

template <class F>
auto offThread(F work, Clock& clock = Clock::system()) {
    using T = decltype(work());
    return OffThreadAwaiter<T>(std::function<T()>(std::move(work)), clock);
}

} // namespace vm
