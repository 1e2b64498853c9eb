/*
 * Makes scene objects from a stored recipe; without a recipe or a current engine, the result is
 * null.
 */
#include "platform/Template.h"

#include "platform/Engine.h"
#include "platform/SceneObject.h"

namespace nl {

SceneObject* Template::Instantiate(SceneObject* parent) const {
    Engine* engine = Engine::Current();
    if (!recipe_ || !engine) {
        return nullptr;
    }
    if (!parent) {
        parent = engine->ActiveScene()->Root();
    }
    // The child is created and filled within one build step.
    engine->BeginBuild();
    SceneObject* copy = parent->CreateChild(name);
    recipe_(*copy);
    engine->EndBuild();
    return copy;
}

}  // namespace nl
