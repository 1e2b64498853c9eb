#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/BundleData.h"
#include "platform/assets/BundleCache.h"
#include "platform/assets/ContentBundle.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/SceneObject.h"

namespace nl {

// The one content manager: checks the content version, reads the content list, loads the
// user-interface bundle and the selected game's bundle with a progress text, and opens
// the game scene. It survives scene changes and serves the bundles to the other parts.
class AssetBundleController : public Component {
public:
    static AssetBundleController* Instance;

    // The progress value that means "loaded" (single precision, as callers compare it).
    static constexpr float kReady = 1.1f;

    std::string Url;                      // content server base address, ending in "/"
    std::string numberedServer = "4";     // number of the content list file
    int selectedAsset = 0;                // index into bundleDatas of the selected game
    ContentBundlePtr bundle;              // the loaded game bundle
    ContentBundlePtr bundleUI;            // the loaded user-interface bundle
    Ref<SceneObject> gameObjectLoad;      // the loading screen; child 1 carries the progress text
    std::vector<BundleData> bundleDatas;  // the content list

    // Why the last start-up check or bundle load failed, for the loading screen (also written to
    // stderr); empty while nothing has failed. The player's screen itself keeps its text.
    std::string lastError;

    void OnCreate() override;
    void OnFirstActive() override;
    void OnDestroy() override;

    // The start-up check: version, cache, content list, then the interface and game bundles.
    Routine StartUpCheck();
    // Runs the start-up check again after a failure, making the game whose download failed
    // loadable again. False (and nothing done) while a check or a download is still running.
    bool Retry();
    // The start-up check's progress callbacks: the interface bundle fills 0 to 50 percent, the
    // game bundle 50 to 100; the ready signal of the first loads the game, of the second opens "Game".
    void ShowInterfaceProgress(float p);
    void ShowGameProgress(float p);

    void LoadBundle(const std::string& idBundle, std::function<void(float)> callProcess, bool isUI);
    Routine IELoadBundle(std::string idBundle, std::function<void(float)> callProcess, bool isUI);
    // Sprites of the user-interface bundle (isUI) or of the game bundle whose asset names
    // contain gifPath and not "avatar"; nothing when that bundle is not loaded.
    std::optional<std::vector<SpritePtr>> GetSprites(const std::string& gifPath, bool isUI);
    // Stops this object's routines and unloads both bundles. With no download left running, it
    // also clears every entry's loading mark, so each game can be loaded again.
    void UnloadAsset();

    // Makes entry `index` the selected game. A loaded game bundle of another entry is unloaded
    // (and that entry made loadable again), so the next LoadBundle brings the new game's bundle
    // instead of answering ready with the old one. False, changing nothing, for an index outside
    // the list or while a download runs (it would land in the slot of the new game).
    bool SelectGame(int index);
    // A take-or-download of entry `index`'s bundle through the bundle cache, at the address
    // LoadBundle uses; for callers that keep a game's bundle of their own (the lobby's
    // previews). Nothing for an index outside the list.
    std::shared_ptr<BundleLoad> LoadEntry(int index) const;
    // The content version the bundles belong to: the one the last start-up check stored.
    static uint32_t ContentVersion();
    // The bundle cache's key of a game: its name, the content version and the list's hash.
    static BundleKey EntryKey(const BundleData& data);

private:
    void StartCheck();
    void Fail(std::string error);
    void SetProgressText(const std::string& text);

    // Every running check or download holds a copy, so more than one owner means busy.
    std::shared_ptr<int> busy_ = std::make_shared<int>(0);
    int failedEntry_ = -1;       // the entry whose download failed last, -1 for none
    std::string interfaceHash_;  // the content list's SHA-256 of the interface bundle, if it gives one
};

}  // namespace nl
