#pragma once

// Running pairing tasks in tests: start() spawns a task and returns what it comes to, once done.

#include "pairing/pairing_records.h"
#include "platform/task.h"

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace vm::test {

struct Nothing {};

template <class T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;

    template <class E>
    bool failedWith() const {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const E&) {
            return true;
        } catch (...) {
        }
        return false;
    }
    std::optional<PairingError::Code> pairingError() const {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const PairingError& e) {
            return e.kind();
        } catch (...) {
        }
        return std::nullopt;
    }
};

template <class T>
using OutcomeOf = Outcome<std::conditional_t<std::is_void_v<T>, Nothing, T>>;

namespace detail {
template <class T>
Task<void> settle(Task<T> task, std::shared_ptr<OutcomeOf<T>> out) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out->value.emplace();
        } else {
            out->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}
} // namespace detail

// Spawns the task (it runs until its first suspension); `handle` receives its handle.
template <class T>
std::shared_ptr<OutcomeOf<T>> start(Task<T> task, TaskHandle* handle = nullptr) {
    auto out = std::make_shared<OutcomeOf<T>>();
    TaskHandle h = spawn(detail::settle<T>(std::move(task), out));
    if (handle)
        *handle = h;
    return out;
}

} // namespace vm::test
