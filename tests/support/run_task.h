#pragma once

// Running coroutine tasks to completion in tests, with the Qt event loop turning (for network
// replies and sockets) and, when a VirtualClock is given, its due timers running. Virtual time
// never moves by itself: a test that wants a wait to pass calls clock.advance().
//
//     auto run = vm::test::start(store.fetchRecord("outbox-X"));   // runs until it suspends
//     ASSERT_TRUE(vm::test::pumpUntil([&] { return run->done; }, &clock));
//     auto record = run->get();                                     // rethrows the task's failure
//
//     auto value = vm::test::await(mailbox.fetchPhoto("X"), &clock); // both steps at once

#include "platform/task.h"
#include "testing/platform/virtual_clock.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vm::test {

// Processes events (and due virtual timers) until cond() holds; false after timeoutMs of real
// time, a guard against a hung test rather than a wait.
bool pumpUntil(const std::function<bool()>& cond, VirtualClock* clock = nullptr, int timeoutMs = 20000);

template <class T>
struct Run {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    TaskHandle handle;
    T get() {
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <>
struct Run<void> {
    bool done = false;
    std::exception_ptr error;
    TaskHandle handle;
    void get() {
        if (error)
            std::rethrow_exception(error);
    }
};

namespace detail {
template <class T>
Task<void> capture(Task<T> task, std::shared_ptr<Run<T>> run) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            run->value.emplace(co_await std::move(task));
    } catch (...) {
        run->error = std::current_exception();
    }
    run->done = true;
}
} // namespace detail

// Spawns the task (it runs until its first suspension) and returns its outcome holder.
template <class T>
std::shared_ptr<Run<T>> start(Task<T> task) {
    auto run = std::make_shared<Run<T>>();
    run->handle = spawn(detail::capture<T>(std::move(task), run));
    return run;
}

// Runs the task to its end and returns its value or rethrows its failure.
template <class T>
T await(Task<T> task, VirtualClock* clock = nullptr, int timeoutMs = 20000) {
    auto run = start(std::move(task));
    if (!pumpUntil([&] { return run->done; }, clock, timeoutMs))
        throw std::runtime_error("task did not finish in time");
    return run->get();
}

} // namespace vm::test
