#include <gtest/gtest.h>

#include <functional>

#include "platform/core/Bind.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"

namespace nl {
namespace {

class Counter : public Component {
public:
    int calls = 0;
    int last = 0;
    void Bump() { ++calls; }
    void Take(int v) {
        ++calls;
        last = v;
    }
};

TEST(BindTest, CallsTheTargetWhileItLivesAndNothingOnceItIsDestroyed) {
    Engine engine;
    SceneObject* object = engine.ActiveScene()->CreateObject("counter");
    Counter* counter = object->AddComponent<Counter>();
    std::function<void()> bump = Bind(counter, &Counter::Bump);
    std::function<void(int)> take = Bind(counter, &Counter::Take);
    std::function<void(int)> body = Bind(counter, [](Counter& c, int v) { c.last = v * 2; });
    bump();
    take(7);
    EXPECT_EQ(counter->calls, 2);
    EXPECT_EQ(counter->last, 7);
    body(5);
    EXPECT_EQ(counter->last, 10);

    engine.Destroy(object);
    engine.Step();  // destruction takes effect at the end of the frame
    // The owner is gone: every bound callback is a no-op instead of a use after free.
    bump();
    take(3);
    body(4);
    SUCCEED();
}

}  // namespace
}  // namespace nl
