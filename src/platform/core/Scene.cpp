/*
 * Forwards scene-wide creation and lookup to a hidden root object that owns the whole tree.
 */
#include "platform/core/Scene.h"

namespace nl {

Scene::Scene(std::string name) : name_(std::move(name)), root_(new SceneObject("(root)", this)) {}

Scene::~Scene() = default;

SceneObject* Scene::CreateObject(std::string objectName, SceneObject* parent) {
    return (parent ? parent : root_.get())->CreateChild(std::move(objectName));
}

SceneObject* Scene::Find(std::string_view path) const {
    // SceneObject::Find returns the object itself for an empty path, which here would expose the
    // hidden root.
    return path.empty() ? nullptr : root_->Find(path);
}

SceneObject* Scene::FindDeep(std::string_view objectName) const {
    return root_->FindDeep(objectName);
}

}  // namespace nl
