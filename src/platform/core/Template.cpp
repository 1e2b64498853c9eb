/*
 * Builds a copy by running the recipe on a new child, between BeginBuild and EndBuild so that
 * component creation waits until the recipe has finished wiring.
 */
#include "platform/core/Template.h"

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"

namespace nl {

SceneObject* Template::Instantiate(SceneObject* parent) const {
    Engine* engine = Engine::Current();
    if (!recipe_ || !engine) {
        return nullptr;
    }
    if (!parent) {
        parent = engine->ActiveScene()->Root();
    }
    engine->BeginBuild();
    SceneObject* copy = parent->CreateChild(name);
    recipe_(*copy);
    engine->EndBuild();
    return copy;
}

}  // namespace nl
