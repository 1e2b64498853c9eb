#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "platform/core/Object.h"

namespace nl {

class RoutineScheduler;
struct RoutineState;

// Names one started routine, for stopping it later.
struct RoutineHandle {
    uint64_t id = 0;
    bool IsNull() const { return id == 0; }
    bool operator==(const RoutineHandle&) const = default;
};

// A step routine: a C++20 coroutine resumed by the frame loop. Write it as a member
// function (or a free function taking its inputs by value) that returns Routine and uses
//   co_await Wait(seconds); co_await NextFrame(); co_await Until(condition);
//   co_await OtherRoutine();   // runs the other routine to its end inside this one
// A started routine first runs in the frame after the one that started it. Lambdas with
// captures must not be coroutines: the captures die with the lambda.
// g++ 12 destroys a lambda temporary twice when it is written inside a co_await
// expression and captures something with a destructor (a shared_ptr, a string): build
// such a condition in a local first (`auto ready = [req] {...}; co_await Until(ready);`).
// Lambdas capturing only `this`, pointers or numbers are safe inline.
class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        RoutineState* state = nullptr;
        std::coroutine_handle<> continuation;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        FinalAwaiter final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() noexcept;
    };

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept;
    ~Routine();

    bool Valid() const { return static_cast<bool>(handle_); }
    Handle Release() { return std::exchange(handle_, {}); }

    // Awaiting a routine runs it at once, inside the awaiting one, and resumes after it ends.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume() const noexcept {}

private:
    Handle handle_;
};

// What a suspended routine waits for.
enum class WaitKind { Start, Seconds, NextFrame, Until };

// Internal bookkeeping of one started routine (owned by the scheduler).
struct RoutineState {
    uint64_t id = 0;
    Handle owner{};  // the component; resolved through the registry
    Routine::Handle root;
    std::coroutine_handle<> current;  // innermost running routine of the chain
    WaitKind kind = WaitKind::Start;
    int64_t deadline = 0;  // clock nanoseconds, for Seconds
    std::function<bool()> until;
    uint64_t lastFrame = 0;  // frame in which it was started or last resumed
    bool running = false;
    bool stopped = false;
    RoutineScheduler* scheduler = nullptr;
};

// co_await Wait(s): resumes on the first frame whose time is at least s seconds later.
struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// co_await NextFrame(): resumes in the next frame.
struct WaitNextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// co_await Until(f): resumes in the first frame in which f() is true (at once if it already is).
struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const { return condition(); }
    void await_suspend(Routine::Handle h) noexcept;
    void await_resume() const noexcept {}
};

inline WaitSeconds Wait(double seconds) {
    return WaitSeconds{seconds};
}
inline WaitNextFrame NextFrame() {
    return WaitNextFrame{};
}
inline WaitUntil Until(std::function<bool()> condition) {
    return WaitUntil{std::move(condition)};
}
// Waits for anything with IsDone(), such as a web request or a bundle load.
template <class Request>
WaitUntil Until(std::shared_ptr<Request> request) {
    return WaitUntil{[request] { return !request || request->IsDone(); }};
}

}  // namespace nl
