#pragma once

#include <string>
#include <type_traits>
#include <typeinfo>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Template.h"

namespace nl {

// A small base for effect components: the component's own transform, cached, and copies of
// templates handed back typed as the component the caller wants.
class EffectNodeBase : public Component {
public:
    // The object this component sits on; the cache is filled on first use and again whenever
    // the object it held has been destroyed.
    SceneObject* Transform();

    // A new copy of `original` under `parent`, as a T: the copy itself when T is SceneObject,
    // else its T component. A copy without a T is a fault of the set-up: it is reported on
    // stderr, removed, and nothing is returned. An empty template gives nothing.
    template <class T>
    static T* InstantiateAs(const Template& original, SceneObject* parent);

private:
    static void RejectCopy(SceneObject* copy, const char* wanted);

    Ref<SceneObject> _transform;
};

template <class T>
T* EffectNodeBase::InstantiateAs(const Template& original, SceneObject* parent) {
    SceneObject* copy = original.Instantiate(parent);
    if (!copy) {
        return nullptr;
    }
    if constexpr (std::is_same_v<T, SceneObject>) {
        return copy;
    } else {
        if (T* typed = copy->GetComponent<T>()) {
            return typed;
        }
        RejectCopy(copy, typeid(T).name());
        return nullptr;
    }
}

}  // namespace nl
