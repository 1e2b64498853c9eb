#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/SceneObject.h"

namespace nl {

// One loaded scene: a named tree of objects under a hidden root.
class Scene {
public:
    explicit Scene(std::string name);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& Name() const { return name_; }
    SceneObject* Root() const { return root_.get(); }
    // A new object at the top of the scene, or under `parent`.
    SceneObject* CreateObject(std::string objectName, SceneObject* parent = nullptr);
    // By path from the top ("Canvas/Panel/Label").
    SceneObject* Find(std::string_view path) const;
    // The first object with this name anywhere in the scene, active or not.
    SceneObject* FindDeep(std::string_view objectName) const;

private:
    std::string name_;
    std::unique_ptr<SceneObject> root_;
};

}  // namespace nl
