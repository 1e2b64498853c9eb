#pragma once

#include <chrono>
#include <cstdint>

namespace nl {

// The engine's time source, in nanoseconds since the engine started.
class Clock {
public:
    virtual ~Clock() = default;
    // Time of the frame that is starting. `nextDeadline` is the earliest time some work
    // waits for, and `everyFrame` whether some work needs the very next frame; a real
    // clock ignores both.
    virtual int64_t Tick(int64_t nextDeadline, bool everyFrame) = 0;
    // Nanoseconds a frame is meant to last (the real loop sleeps to keep it).
    virtual int64_t FrameLength() const = 0;
    virtual bool IsVirtual() const = 0;
};

// Wall-clock time for the game.
class RealClock : public Clock {
public:
    explicit RealClock(double framesPerSecond = 60.0);
    int64_t Tick(int64_t nextDeadline, bool everyFrame) override;
    int64_t FrameLength() const override { return frameLength_; }
    bool IsVirtual() const override { return false; }
    void SetFrameRate(double framesPerSecond);

private:
    std::chrono::steady_clock::time_point origin_;
    int64_t frameLength_;
};

// Time that moves only when asked: tests and the simulator. Each frame advances by a
// fixed step, or, in fast-forward, jumps straight to the next pending deadline.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(double framesPerSecond = 60.0);
    int64_t Tick(int64_t nextDeadline, bool everyFrame) override;
    int64_t FrameLength() const override { return step_; }
    bool IsVirtual() const override { return true; }

    void SetFrameRate(double framesPerSecond);
    void SetFastForward(bool on) { fastForward_ = on; }
    bool FastForward() const { return fastForward_; }
    int64_t Now() const { return now_; }

private:
    int64_t now_ = 0;
    int64_t step_;
    bool fastForward_ = false;
    bool first_ = true;
};

}  // namespace nl
