#pragma once

#include <functional>
#include <string>

namespace nl {

class SceneObject;

// An object made by a recipe. Copying the template runs the recipe again under the
// requested parent, so every copy builds and wires its own children and components.
class Template {
public:
    Template() = default;
    Template(std::string objectName, std::function<void(SceneObject&)> recipe)
        : name(std::move(objectName)), recipe_(std::move(recipe)) {}

    std::string name;

    bool IsSet() const { return static_cast<bool>(recipe_); }
    // Builds a copy under `parent` (nullptr: the top of the active scene). Its components
    // are created (and enabled) before this returns; nothing when the template is empty.
    SceneObject* Instantiate(SceneObject* parent = nullptr) const;

private:
    std::function<void(SceneObject&)> recipe_;
};

}  // namespace nl
