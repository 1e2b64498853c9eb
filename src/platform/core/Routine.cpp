/*
 * Passes control between nested coroutines and records in the shared RoutineState what the chain
 * is waiting for. Awaiting a child gives it the parent's state and makes it current; when the
 * child ends, control and current go back to the parent. The wait awaiters only store a kind with
 * its deadline or condition, which the scheduler reads later to decide when to resume.
 */
#include "platform/core/Routine.h"

#include <cstdio>
#include <exception>

#include "platform/core/RoutineScheduler.h"

namespace nl {

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& promise = h.promise();
    RoutineState* state = promise.state;
    // A stopped chain must not run its parent any further, so control returns to whoever called
    // resume().
    if (promise.continuation && !(state && state->stopped)) {
        if (state) {
            state->current = promise.continuation;
        }
        return promise.continuation;
    }
    return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "routine: stopped by an exception: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "routine: stopped by an exception\n");
    }
    // Stopping the state ends the whole chain, because FinalAwaiter then leaves the parent
    // suspended.
    if (state) {
        state->stopped = true;
    }
}

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (handle_) {
            handle_.destroy();
        }
        handle_ = std::exchange(o.handle_, {});
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) {
        handle_.destroy();
    }
}

std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
    RoutineState* state = parent.promise().state;
    handle_.promise().state = state;
    handle_.promise().continuation = parent;
    // A wait inside the child has to resume the child, not the parent, so current must name it.
    if (state) {
        state->current = handle_;
    }
    return handle_;
}

void WaitSeconds::await_suspend(Routine::Handle h) const noexcept {
    RoutineState* state = h.promise().state;
    if (!state) {
        return;
    }
    state->kind = WaitKind::Seconds;
    // Zero, negative and NaN waits all become 0. Adding 0.5 rounds to the nearest nanosecond: 1.5
    // s gives 1500000000, counted from the time last passed to Run.
    const double ns = seconds > 0 ? seconds * 1e9 : 0.0;
    state->deadline = state->scheduler->Now() + static_cast<int64_t>(ns + 0.5);
}

void WaitNextFrame::await_suspend(Routine::Handle h) const noexcept {
    if (RoutineState* state = h.promise().state) {
        state->kind = WaitKind::NextFrame;
    }
}

void WaitUntil::await_suspend(Routine::Handle h) noexcept {
    if (RoutineState* state = h.promise().state) {
        state->kind = WaitKind::Until;
        state->until = std::move(condition);
    }
}

}  // namespace nl
