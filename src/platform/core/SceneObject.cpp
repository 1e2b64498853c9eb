/*
 * Maintains the object tree, derives world transforms from local ones and works out whether an
 * object is effectively active. Each parent owns its children through unique_ptr, while parent_
 * and scene_ are plain back pointers that must be updated whenever a node moves. World values are
 * not cached: every query walks up the parents. Changes in effective activity and newly attached
 * components are reported to the current engine, if there is one.
 */
#include "platform/core/SceneObject.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"

namespace nl {

// Members would otherwise be destroyed in reverse order of declaration, components_ before
// children_, so the explicit clears set the order.
SceneObject::~SceneObject() {
    // Children first, then components, each dropped without further hooks: the engine
    // has already delivered OnDisable and OnDestroy.
    children_.clear();
    components_.clear();
}

int SceneObject::SiblingIndex() const {
    if (!parent_) {
        return 0;
    }
    const auto& s = parent_->children_;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i].get() == this) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

void SceneObject::SetSiblingIndex(int index) {
    if (!parent_) {
        return;
    }
    auto& s = parent_->children_;
    const int from = SiblingIndex();
    // The index refers to the final order, so it needs no correction after the erase: moving B to
    // 3 in A B C D gives A C D B. The list holds at least this object, so the upper bound is never
    // below 0.
    const int to = std::clamp(index, 0, static_cast<int>(s.size()) - 1);
    if (from == to) {
        return;
    }
    auto moving = std::move(s[static_cast<size_t>(from)]);
    s.erase(s.begin() + from);
    s.insert(s.begin() + to, std::move(moving));
}

SceneObject* SceneObject::CreateChild(std::string childName) {
    // The constructor is private, which puts it out of reach of std::make_unique.
    std::unique_ptr<SceneObject> child(new SceneObject(std::move(childName), scene_));
    child->parent_ = this;
    SceneObject* raw = child.get();
    children_.push_back(std::move(child));
    return raw;
}

void SceneObject::SetSceneRecursive(Scene* scene) {
    scene_ = scene;
    for (auto& c : children_) {
        c->SetSceneRecursive(scene);
    }
}

void SceneObject::SetParent(SceneObject* newParent, bool keepWorldPosition) {
    if (!parent_) {
        return;  // a scene root stays where it is
    }
    if (!newParent) {
        newParent = scene_ ? scene_->Root() : nullptr;
    }
    if (!newParent || newParent == parent_) {
        return;
    }
    // The walk starts at newParent itself, so parenting an object to itself is refused as well.
    for (SceneObject* p = newParent; p; p = p->parent_) {
        if (p == this) {
            return;  // would make a cycle
        }
    }
    // Both values depend on the old chain of parents and must be read before the move.
    const Vector3 world = WorldPosition();
    const bool wasActive = ActiveInHierarchy();
    auto& siblings = parent_->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& p) { return p.get() == this; });
    // Ownership is held in a local while the node is between lists; erasing the slot with the
    // pointer still in it would destroy this object.
    std::unique_ptr<SceneObject> self = std::move(*it);
    siblings.erase(it);
    parent_ = newParent;
    newParent->children_.push_back(std::move(self));
    if (newParent->scene_ != scene_) {
        SetSceneRecursive(newParent->scene_);
    }
    // Only the position is kept. Local rotation and scale stay as they are, so their world values
    // may change with the new parent.
    if (keepWorldPosition) {
        SetWorldPosition(world);
    }
    // Reported last, when parent, scene and position are already final, and only if the effective
    // state differs.
    const bool nowActive = ActiveInHierarchy();
    if (wasActive != nowActive && Engine::Current()) {
        Engine::Current()->ActivityChanged(this, nowActive);
    }
}

SceneObject* SceneObject::Find(std::string_view path) const {
    const SceneObject* node = this;
    while (!path.empty() && node) {
        const size_t slash = path.find('/');
        // For "Panel/Label" the first part is "Panel" and the rest "Label"; without a slash,
        // substr takes everything that is left. The first child with a matching name is followed
        // with no backtracking, so a same-named later sibling is not searched.
        const std::string_view part = path.substr(0, slash);
        const SceneObject* next = nullptr;
        for (const auto& c : node->children_) {
            if (c->name == part) {
                next = c.get();
                break;
            }
        }
        node = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<SceneObject*>(node);
}

SceneObject* SceneObject::FindDeep(std::string_view childName) const {
    // All direct children are compared before any subtree is entered. With children A (holding an
    // X) and X, the direct X is returned, not the one under A.
    for (const auto& c : children_) {
        if (c->name == childName) {
            return c.get();
        }
    }
    for (const auto& c : children_) {
        if (SceneObject* found = c->FindDeep(childName)) {
            return found;
        }
    }
    return nullptr;
}

Matrix3 SceneObject::WorldLinear() const {
    // Scale is applied before rotation, and the parent's matrix then acts on the result.
    const Matrix3 local = Matrix3::FromEuler(localEulerAngles) * Matrix3::FromScale(localScale);
    return parent_ ? parent_->WorldLinear() * local : local;
}

Vector3 SceneObject::TransformPoint(Vector3 local) const {
    return WorldPosition() + WorldLinear() * local;
}

Vector3 SceneObject::InverseTransformPoint(Vector3 world) const {
    return WorldLinear().Inverse() * (world - WorldPosition());
}

// Recurses with TransformPoint up to the root. Under an unrotated parent at (10, 0, 0) with scale
// 2, a local position of (3, 0, 0) gives (16, 0, 0), and InverseTransformPoint turns that back
// into (3, 0, 0).
Vector3 SceneObject::WorldPosition() const {
    return parent_ ? parent_->TransformPoint(localPosition) : localPosition;
}

void SceneObject::SetWorldPosition(Vector3 position) {
    localPosition = parent_ ? parent_->InverseTransformPoint(position) : position;
}

// Combines the scales along the chain without rotation; WorldLinear is the one that includes it.
Vector3 SceneObject::WorldScale() const {
    return parent_ ? Vector3::Scale(parent_->WorldScale(), localScale) : localScale;
}

bool SceneObject::ActiveInHierarchy() const {
    for (const SceneObject* o = this; o; o = o->parent_) {
        if (!o->activeSelf_) {
            return false;
        }
    }
    return true;
}

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active) {
        return;
    }
    const bool wasActive = ActiveInHierarchy();
    activeSelf_ = active;
    const bool nowActive = ActiveInHierarchy();
    // Under an inactive parent the flag changes but the effective state does not, so the engine
    // hears nothing.
    if (wasActive != nowActive && Engine::Current()) {
        Engine::Current()->ActivityChanged(this, nowActive);
    }
}

Component* SceneObject::Attach(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    // The back pointer is set before the engine is told, but after the component's constructor has
    // run, so that constructor cannot use it.
    raw->object_ = this;
    components_.push_back(std::move(component));
    if (Engine::Current()) {
        Engine::Current()->ComponentAttached(raw);
    }
    return raw;
}

}  // namespace nl
