#include "content/AssetBundleController.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

#include "content/ContentList.h"
#include "content/GameBundleCheck.h"
#include "platform/assets/BundleCache.h"
#include "platform/base/Format.h"
#include "platform/base/PercentEncoding.h"
#include "platform/core/Bind.h"
#include "platform/core/Engine.h"
#include "platform/net/WebRequest.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"
#include "platform/ui/Text.h"

namespace nl {

AssetBundleController* AssetBundleController::Instance = nullptr;

namespace {

// The polling intervals are single-precision constants, widened where they meet the clock.
constexpr float kRequestPoll = 0.1f;
constexpr float kDownloadPoll = 0.5f;

// An id that reads as a whole number names an entry of the content list; surrounding blanks
// and a sign are allowed, as in the list's own numbers.
std::optional<int> ReadIndex(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    size_t end = text.find_last_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return std::nullopt;
    }
    const char* first = text.data() + begin;
    const char* last = text.data() + end + 1;
    if (*first == '+') {
        ++first;
    }
    int value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last) {
        return std::nullopt;
    }
    return value;
}

// A bundle name as one path segment of an address: the content list comes from a server, and
// a name such as "../x" or "a?b" must not address anything but the file of that name.
std::string AddressSegment(const std::string& name) {
    // "." and ".." would still name a folder after encoding; spell their dots out.
    if (name == "." || name == "..") {
        return name == "." ? "%2E" : "%2E%2E";
    }
    return PercentEncoding::Encode(name);
}

// "fruits" -> "FRUITS": how the lobby and the loading screen name a game.
std::string GameName(const std::string& name) {
    std::string shown = name;
    for (char& c : shown) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return shown;
}

std::string ProgressText(int percent) {
    return "DATA LOADING " + std::to_string(percent) + "%";
}

}  // namespace

void AssetBundleController::OnCreate() {
    if (Instance != nullptr) {
        return;
    }
    Instance = this;
    if (Engine* engine = Engine::Current()) {
        engine->KeepAcrossScenes(GetObject());
    }
}

void AssetBundleController::OnFirstActive() {
    StartCheck();
    Device::SetScreenSleep(false);
}

void AssetBundleController::OnDestroy() {
    if (Instance == this) {
        Instance = nullptr;
    }
}

void AssetBundleController::StartCheck() {
    // The check reads and writes this object's fields, so it runs on this object and ends
    // with it; for Instance that is the object that survives scene changes.
    StartRoutine(StartUpCheck());
}

bool AssetBundleController::Retry() {
    if (busy_.use_count() > 1) {
        return false;
    }
    if (failedEntry_ >= 0 && failedEntry_ < static_cast<int>(bundleDatas.size())) {
        bundleDatas[static_cast<size_t>(failedEntry_)].isLoading = false;
    }
    failedEntry_ = -1;
    lastError.clear();
    StartCheck();
    return true;
}

Routine AssetBundleController::StartUpCheck() {
    std::shared_ptr<int> busy = busy_;

    WebRequestPtr versionRequest = WebRequest::Get(Url + "version.txt");
    while (!versionRequest->IsDone()) {
        co_await Wait(kRequestPoll);
    }
    // An unreachable or unreadable version counts as 0, which never empties the cache.
    const int version = versionRequest->Failed() ? 0 : Format::ParseInt(versionRequest->Text());
    if (Prefs::GetInt("ver", 0) < version) {
        // The new version is stored only once the old bundles are gone; otherwise the next
        // start tries again instead of keeping stale bundles for good.
        if (BundleCache::Instance().Clear()) {
            Prefs::SetInt("ver", version);
        } else {
            std::fprintf(stderr, "content: the bundle cache could not be emptied for version %d\n", version);
        }
    }

    WebRequestPtr listRequest = WebRequest::Get(Url + "data" + numberedServer + ".txt");
    while (!listRequest->IsDone()) {
        co_await Wait(kRequestPoll);
    }
    if (listRequest->Failed()) {
        Fail("cannot read the content list: " + listRequest->Error());
        co_return;
    }
    std::string listError;
    bundleDatas = ContentList::Read(listRequest->Text(), &listError);
    interfaceHash_ = ContentList::InterfaceHash(listRequest->Text());
    if (selectedAsset < 0 || selectedAsset >= static_cast<int>(bundleDatas.size())) {
        Fail(listError.empty() ? "the content list has no game number " + std::to_string(selectedAsset)
                               : "cannot read the content list: " + listError);
        co_return;
    }

    if (bundleUI) {
        if (bundle) {
            co_return;
        }
        LoadBundle(bundleDatas[static_cast<size_t>(selectedAsset)].Name,
                   Bind(this, &AssetBundleController::ShowGameProgress), false);
    } else {
        StartRoutine(IELoadBundle("ui", Bind(this, &AssetBundleController::ShowInterfaceProgress), true));
    }
}

void AssetBundleController::ShowInterfaceProgress(float p) {
    if (p > 1.0f) {
        if (selectedAsset < 0 || selectedAsset >= static_cast<int>(bundleDatas.size())) {
            Fail("the content list has no game number " + std::to_string(selectedAsset));
            return;
        }
        LoadBundle(bundleDatas[static_cast<size_t>(selectedAsset)].Name,
                   Bind(this, &AssetBundleController::ShowGameProgress), false);
    } else if (p >= 0.0f) {
        SetProgressText(ProgressText(static_cast<int>(p * 50.0f)));
    }
}

void AssetBundleController::ShowGameProgress(float p) {
    if (p > 1.0f) {
        if (Engine* engine = Engine::Current()) {
            engine->LoadScene("Game");
        }
    } else if (p >= 0.0f) {
        SetProgressText(ProgressText(static_cast<int>(p * 50.0f + 50.0f)));
    }
}

void AssetBundleController::LoadBundle(const std::string& idBundle, std::function<void(float)> callProcess,
                                       bool isUI) {
    if (idBundle.empty() && callProcess) {
        callProcess(0.0f);
        return;
    }
    if (!bundle) {
        // The selected game is loaded whatever the name: the name only matters when empty.
        StartRoutine(IELoadBundle(std::to_string(selectedAsset), std::move(callProcess), isUI));
        return;
    }
    if (callProcess) {
        callProcess(kReady);
    }
}

Routine AssetBundleController::IELoadBundle(std::string idBundle, std::function<void(float)> callProcess,
                                            bool isUI) {
    std::shared_ptr<int> busy = busy_;

    std::string cacheError;
    while (!BundleCache::Instance().IsReady()) {
        if (cacheError.empty()) {
            cacheError = "the bundle cache folder " + BundleCache::Instance().Folder() + " is not usable";
            Fail(cacheError);
        }
        co_await NextFrame();
    }
    if (!cacheError.empty() && lastError == cacheError) {
        lastError.clear();
    }

    const std::optional<int> entry = ReadIndex(idBundle);
    std::string url;
    // A bundle outside the list (the interface) is known by its name and the list's "UiHash".
    BundleKey key{idBundle, ContentVersion(), idBundle == "ui" ? interfaceHash_ : std::string()};
    if (entry) {
        if (*entry < 0 || *entry >= static_cast<int>(bundleDatas.size())) {
            Fail("the content list has no game number " + std::to_string(*entry));
            co_return;
        }
        BundleData& data = bundleDatas[static_cast<size_t>(*entry)];
        data.action = callProcess;
        if (data.isLoading) {
            co_return;  // the running download reports to the new callback from now on
        }
        data.isLoading = true;
        url = Url + "Android/" + AddressSegment(data.Name);
        key = EntryKey(data);
    } else {
        url = Url + "Android/" + AddressSegment(idBundle);
    }

    std::shared_ptr<BundleLoad> load = BundleCache::Instance().Load(key, url);
    while (!load->IsDone()) {
        const float progress = load->Progress();
        // The entry is looked up each time: its latest requester gets the progress.
        const bool hasEntry = entry && *entry < static_cast<int>(bundleDatas.size());
        if (hasEntry && bundleDatas[static_cast<size_t>(*entry)].action) {
            bundleDatas[static_cast<size_t>(*entry)].action(progress);
        } else if (callProcess) {
            callProcess(progress);
        }
        co_await Wait(kDownloadPoll);
    }
    if (!load->Error().empty()) {
        // The screen says why and offers RETRY; the entry stays marked until Retry().
        if (entry) {
            failedEntry_ = *entry;
        }
        if (load->Stalled()) {
            Fail("the download of " + GameName(key.name) + " stalled (" + load->Error() + ")");
        } else {
            Fail("cannot load the bundle " + url + ": " + load->Error());
        }
        co_return;
    }
    ContentBundlePtr loaded = load->Bundle();
    if (!isUI && entry && *entry < static_cast<int>(bundleDatas.size())) {
        // A game whose pay table the game cannot play never opens: no scene, so no spin is
        // ever charged on it. The player reads why; the game maker's words go to the log.
        BundleData& data = bundleDatas[static_cast<size_t>(*entry)];
        GameBundleCheck::Report report = GameBundleCheck::Check(*loaded, GameBundleCheck::Depth::Playable);
        data.problem = report.PlayerText();
        if (!report.Usable()) {
            failedEntry_ = *entry;
            std::fprintf(stderr, "content: the game %s cannot open: %s\n", data.Name.c_str(),
                         report.BlockingText().c_str());
            loaded->Unload();
            // Not kept: a RETRY downloads again, in case the server has a mended bundle.
            BundleCache::Instance().Remove(key);
            Fail(GameName(data.Name) + ": " + data.problem);
            co_return;
        }
    }
    ContentBundlePtr& slot = (isUI || !entry) ? bundleUI : bundle;
    // At most one bundle per slot: one that another download put there first is let go.
    if (slot && slot != loaded) {
        slot->Unload();
    }
    slot = std::move(loaded);
    if (callProcess) {
        callProcess(kReady);
    }
}

std::optional<std::vector<SpritePtr>> AssetBundleController::GetSprites(const std::string& gifPath,
                                                                        bool isUI) {
    ContentBundlePtr source = isUI ? (Instance != nullptr ? Instance->bundleUI : nullptr) : bundle;
    if (!source || source->IsUnloaded()) {
        return std::nullopt;
    }
    std::vector<SpritePtr> sprites;
    for (const std::string& name : source->AssetNames()) {
        if (name.find(gifPath) == std::string::npos || name.find("avatar") != std::string::npos) {
            continue;
        }
        if (SpritePtr sprite = source->LoadSprite(name)) {
            sprites.push_back(std::move(sprite));
        }
    }
    return sprites;
}

void AssetBundleController::UnloadAsset() {
    StopAllRoutines();
    if (bundle) {
        bundle->Unload();
        bundle.reset();
    }
    if (bundleUI) {
        bundleUI->Unload();
        bundleUI.reset();
    }
    // No download runs any more, so an entry still marked as loading would keep its game from
    // ever loading again in this run.
    for (BundleData& data : bundleDatas) {
        data.isLoading = false;
        data.action = nullptr;
    }
}

bool AssetBundleController::SelectGame(int index) {
    if (index < 0 || index >= static_cast<int>(bundleDatas.size())) {
        return false;
    }
    if (index == selectedAsset) {
        return true;
    }
    if (busy_.use_count() > 1) {
        return false;
    }
    if (bundle) {
        bundle->Unload();
        bundle.reset();
    }
    if (selectedAsset >= 0 && selectedAsset < static_cast<int>(bundleDatas.size())) {
        BundleData& old = bundleDatas[static_cast<size_t>(selectedAsset)];
        old.isLoading = false;
        old.action = nullptr;
    }
    selectedAsset = index;
    return true;
}

std::shared_ptr<BundleLoad> AssetBundleController::LoadEntry(int index) const {
    if (index < 0 || index >= static_cast<int>(bundleDatas.size())) {
        return nullptr;
    }
    const BundleData& data = bundleDatas[static_cast<size_t>(index)];
    return BundleCache::Instance().Load(EntryKey(data), Url + "Android/" + AddressSegment(data.Name));
}

uint32_t AssetBundleController::ContentVersion() {
    return static_cast<uint32_t>(std::max(Prefs::GetInt("ver", 0), 0));
}

BundleKey AssetBundleController::EntryKey(const BundleData& data) {
    return {data.Name, ContentVersion(), data.Hash};
}

void AssetBundleController::Fail(std::string error) {
    lastError = std::move(error);
    std::fprintf(stderr, "content: %s\n", lastError.c_str());
}

void AssetBundleController::SetProgressText(const std::string& text) {
    SceneObject* screen = gameObjectLoad.Get();
    SceneObject* label = screen != nullptr ? screen->Child(1) : nullptr;
    if (Text* t = label != nullptr ? label->GetComponent<Text>() : nullptr) {
        t->SetText(text);
    }
}

}  // namespace nl
