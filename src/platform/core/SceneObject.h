#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/base/Math.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace nl {

class Scene;

// A node of a scene: a name, an active flag, a transform, children and components.
// The parent owns its children; everything else refers to objects through Ref<>.
class SceneObject : public Object {
public:
    std::string name;
    Vector3 localPosition{};
    Vector3 localEulerAngles{};  // degrees
    Vector3 localScale{1, 1, 1};

    ~SceneObject() override;

    // --- hierarchy
    SceneObject* Parent() const { return parent_; }
    Scene* GetScene() const { return scene_; }
    size_t ChildCount() const { return children_.size(); }
    SceneObject* Child(size_t index) const {
        return index < children_.size() ? children_[index].get() : nullptr;
    }
    const std::vector<std::unique_ptr<SceneObject>>& Children() const { return children_; }
    int SiblingIndex() const;
    void SetSiblingIndex(int index);
    // Makes a new empty child. Components added to it are created at once, or, inside a
    // scene set-up or a template recipe, when the set-up finishes.
    SceneObject* CreateChild(std::string childName);
    // Moves this object under `newParent` (nullptr: the scene root), keeping its world
    // position when asked.
    void SetParent(SceneObject* newParent, bool keepWorldPosition = false);
    // A descendant by path ("Panel/Label"); "" is this object.
    SceneObject* Find(std::string_view path) const;
    // The first descendant with this name, depth first, active or not.
    SceneObject* FindDeep(std::string_view childName) const;

    // --- transform
    Vector3 WorldPosition() const;
    void SetWorldPosition(Vector3 position);
    Vector3 WorldScale() const;
    Matrix3 WorldLinear() const;  // rotation and scale, without translation
    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;

    // --- activity
    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);

    // --- components
    template <class T, class... Args>
    T* AddComponent(Args&&... args);
    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    bool IsDestroying() const { return destroying_; }

private:
    friend class Scene;
    friend class Engine;
    friend class Component;

    SceneObject(std::string n, Scene* scene) : name(std::move(n)), scene_(scene) {}
    Component* Attach(std::unique_ptr<Component> component);
    void CollectActivityChange(bool wasActive, std::vector<SceneObject*>& changed);
    void SetSceneRecursive(Scene* scene);

    SceneObject* parent_ = nullptr;
    Scene* scene_ = nullptr;
    std::vector<std::unique_ptr<SceneObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool destroying_ = false;
};

template <class T, class... Args>
T* SceneObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "components derive from Component");
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    Attach(std::move(component));
    return raw;
}

template <class T>
T* SceneObject::GetComponent() const {
    for (const auto& c : components_) {
        if (auto* t = dynamic_cast<T*>(c.get())) {
            return t;
        }
    }
    return nullptr;
}

template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !ActiveInHierarchy()) {
        return nullptr;
    }
    if (T* t = GetComponent<T>()) {
        return t;
    }
    for (const auto& child : children_) {
        if (T* t = child->GetComponentInChildren<T>(includeInactive)) {
            return t;
        }
    }
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !ActiveInHierarchy()) {
        return out;
    }
    for (const auto& c : components_) {
        if (auto* t = dynamic_cast<T*>(c.get())) {
            out.push_back(t);
        }
    }
    for (const auto& child : children_) {
        auto more = child->GetComponentsInChildren<T>(includeInactive);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

}  // namespace nl
