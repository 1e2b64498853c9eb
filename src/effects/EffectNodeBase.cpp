/*
 * Caches the component's own object and discards template copies that lack the wanted component.
 */
#include "effects/EffectNodeBase.h"

#include <cstdio>

#include "platform/core/Engine.h"

namespace nl {

SceneObject* EffectNodeBase::Transform() {
    if (!_transform) {
        _transform = GetObject();
    }
    return _transform.Get();
}

// `wanted` comes from typeid, so its spelling is implementation-defined.
void EffectNodeBase::RejectCopy(SceneObject* copy, const char* wanted) {
    std::fprintf(stderr, "effects: the copy \"%s\" has no component %s\n", copy->name.c_str(), wanted);
    Destroy(copy);
}

}  // namespace nl
