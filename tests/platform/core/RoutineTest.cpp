/*
 * Runs routines and delayed calls on one component and checks the exact frame or time at which
 * they start, resume and end. Starting either only queues it; the engine's steps do the work, so
 * nothing is recorded until a Step or RunFor. Routines leave marks with frame and time, which the
 * tests compare instead of real time. Stopping, cancelling, deactivating or destroying must also
 * remove the pending work, which the engine's counts confirm.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"

namespace nl {
namespace {

// A component whose routines note the frame and time of each step.
class Stepper : public Component {
public:
    struct Mark {
        std::string what;
        uint64_t frame;
        double time;
    };
    std::vector<Mark> marks;

    void Note(const std::string& what) { marks.push_back({what, Time::FrameCount(), Time::Now()}); }

    Routine WaitOnce(double seconds) {
        Note("begin");
        co_await Wait(seconds);
        Note("end");
    }
    // The tag is taken by value because the coroutine keeps its own copy across suspensions; a
    // reference to the caller's temporary string would dangle after the first one.
    Routine Forever(std::string tag) {
        while (true) {
            Note(tag);
            co_await NextFrame();
        }
    }
    Routine Inner() {
        Note("inner-begin");
        co_await Wait(0.1);
        Note("inner-end");
    }
    Routine Outer() {
        Note("outer-begin");
        co_await Inner();
        Note("outer-end");
    }
    // The shared pointer is copied into the coroutine and its condition, so the flag stays alive
    // for as long as the wait may read it.
    Routine WaitFor(std::shared_ptr<bool> flag) {
        auto raised = [flag] { return *flag; };
        co_await Until(raised);
        Note("flag");
    }
    Routine StopSelf() {
        Note("before");
        // Stopping does not cut the running code short: it carries on to the next co_await, and
        // from there it is not resumed.
        StopAllRoutines();
        co_await NextFrame();
        Note("never");
    }
};

class RoutineTest : public ::testing::Test {
protected:
    Engine engine;
    // Members are initialized in declaration order, so engine must stay first, then obj, then s.
    // Destruction runs in reverse, so the engine goes last.
    SceneObject* obj = engine.ActiveScene()->CreateObject("o");
    Stepper* s = obj->AddComponent<Stepper>();
};

TEST_F(RoutineTest, OneSecondWaitAtSixtyFramesEndsOnTheFirstFrameAfterIt) {
    s->StartRoutine(s->WaitOnce(1.0));
    EXPECT_TRUE(s->marks.empty());  // a started routine first runs in the next frame
    engine.Step();
    ASSERT_EQ(s->marks.size(), 1u);
    const auto begin = s->marks[0];
    // The limit of 5 s ends the loop if the routine never finishes, and the size check after it
    // then fails.
    engine.RunUntil([&] { return s->marks.size() == 2; }, 5.0);
    ASSERT_EQ(s->marks.size(), 2u);
    const auto end = s->marks[1];
    EXPECT_EQ(end.frame - begin.frame, 60u);
    EXPECT_GE(end.time - begin.time, 1.0);
    EXPECT_LT(end.time - begin.time - 1.0, 1.0 / 60.0);
}

TEST_F(RoutineTest, StopByHandleAllAtOnceAndByDestroyingTheObject) {
    RoutineHandle a = s->StartRoutine(s->Forever("a"));
    s->StartRoutine(s->Forever("b"));
    engine.Step(2);
    // Two routines over two frames make four marks; with "a" stopped, the next frame adds just
    // one.
    EXPECT_EQ(s->marks.size(), 4u);
    s->StopRoutine(a);
    engine.Step();
    ASSERT_EQ(s->marks.size(), 5u);
    EXPECT_EQ(s->marks.back().what, "b");
    s->StopAllRoutines();
    engine.Step(3);
    EXPECT_EQ(s->marks.size(), 5u);

    // A routine of a destroyed object never runs again (the sanitizer build checks that
    // nothing touches the freed component).
    s->StartRoutine(s->Forever("c"));
    engine.Step();
    Destroy(obj);
    engine.Step(3);
    EXPECT_EQ(engine.Routines().Count(), 0u);
}

TEST_F(RoutineTest, DeactivatingTheObjectEndsItsRoutines) {
    s->StartRoutine(s->Forever("a"));
    engine.Step();
    obj->SetActive(false);
    // Switching back on does not revive the routine, so the single mark from before remains.
    obj->SetActive(true);
    engine.Step(2);
    EXPECT_EQ(s->marks.size(), 1u);
    obj->SetActive(false);
    EXPECT_TRUE(s->StartRoutine(s->Forever("x")).IsNull());  // cannot start on an inactive object
}

TEST_F(RoutineTest, AwaitedRoutineRunsInsideAndResumesTheCaller) {
    s->StartRoutine(s->Outer());
    engine.RunFor(0.5);
    ASSERT_EQ(s->marks.size(), 4u);
    EXPECT_EQ(s->marks[0].what, "outer-begin");
    EXPECT_EQ(s->marks[1].what, "inner-begin");
    EXPECT_EQ(s->marks[1].frame, s->marks[0].frame);
    EXPECT_EQ(s->marks[2].what, "inner-end");
    EXPECT_EQ(s->marks[3].what, "outer-end");
    // Neither entering nor leaving the inner routine costs a frame; only its 0.1 s wait does.
    EXPECT_EQ(s->marks[3].frame, s->marks[2].frame);
}

TEST_F(RoutineTest, UntilResumesOnTheFrameTheConditionHolds) {
    auto flag = std::make_shared<bool>(false);
    s->StartRoutine(s->WaitFor(flag));
    engine.Step(5);
    EXPECT_TRUE(s->marks.empty());
    *flag = true;
    engine.Step();
    ASSERT_EQ(s->marks.size(), 1u);
}

TEST_F(RoutineTest, RoutineCanStopItself) {
    s->StartRoutine(s->StopSelf());
    engine.Step(3);
    ASSERT_EQ(s->marks.size(), 1u);
    EXPECT_EQ(engine.Routines().Count(), 0u);
}

TEST_F(RoutineTest, FastForwardJumpsToTheNextDeadline) {
    Engine::Current()->Virtual()->SetFastForward(true);
    s->StartRoutine(s->WaitOnce(100.0));
    engine.Step();  // the start
    // The pending wait is the next deadline, so this one step moves the clock by 100 s instead of
    // a sixtieth of a second.
    engine.Step();  // straight to t = 100 s
    ASSERT_EQ(s->marks.size(), 2u);
    EXPECT_DOUBLE_EQ(s->marks[1].time - s->marks[0].time, 100.0);
}

// Delayed calls -----------------------------------------------------------

TEST_F(RoutineTest, DelayedCallsFireOnceRepeatAndCancelByName) {
    std::vector<std::string> calls;
    s->Invoke("ping", 0.5, [&] { calls.push_back("ping"); });
    s->Invoke("ping", 0.5, [&] { calls.push_back("ping2"); });  // a second call of the same name
    // Ticks fall at 0, 0.25 and 0.5; the one at 0.75 lies beyond the 0.6 s run. Both pings are due
    // at 0.5 and were scheduled before the tick, so the third tick comes last.
    s->InvokeRepeating("tick", 0.0, 0.25, [&] { calls.push_back("tick"); });
    s->Invoke("gone", 0.2, [&] { calls.push_back("gone"); });
    EXPECT_TRUE(s->IsInvoking("gone"));
    s->CancelInvoke("gone");
    EXPECT_FALSE(s->IsInvoking("gone"));
    engine.RunFor(0.6);
    // Calls due in the same frame run in the order they were scheduled.
    EXPECT_EQ(calls, (std::vector<std::string>{"tick", "tick", "ping", "ping2", "tick"}));
    s->CancelInvoke("tick");
    engine.RunFor(1.0);
    EXPECT_EQ(calls.size(), 5u);
}

TEST_F(RoutineTest, DelayedCallScheduledInsideACallRunsNextFrameAtTheEarliest) {
    std::vector<uint64_t> frames;
    s->Invoke("first", 0.0, [&] {
        frames.push_back(Time::FrameCount());
        // Already due when it is scheduled, yet it must wait a frame; otherwise a call that keeps
        // rescheduling itself with zero delay would never let the frame end.
        s->Invoke("second", 0.0, [&] { frames.push_back(Time::FrameCount()); });
    });
    engine.Step(3);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1], frames[0] + 1);
}

TEST_F(RoutineTest, DelayedCallsDieWithTheirComponent) {
    int count = 0;
    s->InvokeRepeating("tick", 0.0, 0.1, [&] { ++count; });
    engine.RunFor(0.35);
    const int before = count;
    Destroy(obj);
    engine.RunFor(1.0);
    EXPECT_EQ(count, before);
    // The repeating entry itself is removed, not merely skipped each time it falls due.
    EXPECT_EQ(engine.Calls().Count(), 0u);
}

}  // namespace
}  // namespace nl
