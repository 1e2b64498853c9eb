#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"

namespace nl {

class Engine;
class Image;
class Scene;
class SceneObject;
class Text;

// What the start-up scene takes from the application: where the content server is and which
// game it opens first.
struct StartUpSettings {
    std::string contentUrl;  // base address of the content server, ending in "/"
    std::string numberedServer = "4";
    int selectedAsset = 0;
};

// The settings every start-up scene built from now on reads; the application fills them once.
StartUpSettings& StartUpConfig();

// The loading screen of the start-up scene. The content manager writes the progress text;
// this shows it as a bar too and, when the start-up check fails (no server, no content
// list, a broken download), says so with the reason and offers to try again.
class StartUpScene : public Component {
public:
    static constexpr const char* kSceneName = "StartUp";

    Ref<Text> progressLabel;  // "DATA LOADING n%", written by the content manager
    Ref<Image> progressBar;   // filled from the percentage of the progress text
    Ref<Text> errorLabel;     // the failure and its reason
    Ref<SceneObject> retryButton;

    void OnUpdate() override;
    // Runs the start-up check again; false while one is still running.
    bool RetryLoading();

    // The number n of a text "... n%", or -1 when the text ends otherwise.
    static int ParsePercent(const std::string& text);

    // Builds the scene: the loading screen and the content manager (which survives the scene).
    static void Build(Scene& scene);
    // Registers the scene as kSceneName.
    static void Register(Engine& engine);
};

}  // namespace nl
