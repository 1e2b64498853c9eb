#include "progress/Experience.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "content/AssetBundleController.h"
#include "model/PayData.h"
#include "platform/audio/AudioSource.h"
#include "platform/base/PercentEncoding.h"
#include "platform/core/Bind.h"
#include "platform/core/Engine.h"
#include "platform/net/WebRequest.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"
#include "platform/ui/Animator.h"

namespace nl {

Experience* Experience::Instance = nullptr;
std::string Experience::StorePageUrlPrefix;

namespace {

constexpr const char* kLevelKey = "playerLevel";
constexpr const char* kTotalKey = "playerEXP";
constexpr const char* kCurrentKey = "playerCurEXP";
constexpr const char* kRateKey = "lastRate";
// "lastRate" once the player has pressed rate: the prompt never opens again.
constexpr int kRateSilenced = -1;
// Levels below this pay no level-up reward and show no popup.
constexpr int kFirstRewardLevel = 5;
constexpr int kRateEvery = 10;
constexpr double kGainFlashSeconds = 0.8;

void Fire(SceneObject* object, const std::string& trigger) {
    if (object == nullptr) {
        return;
    }
    if (auto* animator = object->GetComponent<Animator>()) {
        animator->SetTrigger(trigger);
    }
}

// The bar's fill: both operands narrowed to single precision before dividing; a level
// curve of zero (a set-up with vExpMod = 0) shows an empty bar rather than NaN.
float Fill(double current, double needed) {
    float fill = static_cast<float>(current) / static_cast<float>(needed);
    return std::isfinite(fill) ? fill : 0.0f;
}

}  // namespace

void Experience::OnCreate() {
    Instance = this;
    vLevel = Prefs::GetInt(kLevelKey, 1);
    // Levels start at 1; a stored 0 or negative level can only come from a damaged store.
    if (vLevel < 1) {
        vLevel = 1;
    }
    allEXP_ = Format::ParseDouble(Prefs::GetString(kTotalKey, "0"));
    vCurrExp = Format::ParseDouble(Prefs::GetString(kCurrentKey, "0"));
    vExpLeft = ExperiencePoints(vLevel);
    if (levelValue) {
        levelValue->SetText(std::to_string(vLevel));
    }
    if (levelProcess) {
        levelProcess->SetFillAmount(Fill(vCurrExp, vExpLeft));
    }
}

void Experience::OnDestroy() {
    if (Instance == this) {
        Instance = nullptr;
    }
}

double Experience::ExperiencePoints(int level) const {
    double l = static_cast<double>(level);
    return (vExpMod * l) * (static_cast<double>(PayData::betline[3]) * l);
}

void Experience::GainExp(double e) {
    // Experience comes from bets, which are finite; anything else would poison every
    // stored total from here on.
    if (!std::isfinite(e)) {
        e = 0;
    }
    if (e > 0 && fxGain) {
        fxGain->SetActive(true);
        Invoke("OffGain", kGainFlashSeconds, [this] { OffGain(); });
    }
    vCurrExp += e;
    allEXP_ += e;
    Prefs::SetString(kTotalKey, WholeNumberText(allEXP_));

    if (vCurrExp >= vExpLeft && vLevel < std::numeric_limits<int>::max()) {
        vCurrExp -= vExpLeft;
        vLevel += 1;
        Prefs::SetInt(kLevelKey, vLevel);
        Prefs::Save();
        vExpLeft = ExperiencePoints(vLevel);
        LevelUpReward();
        RatePrompt();
        AnnounceUnlock();
        if (onLevelReached) {
            onLevelReached(vLevel);
        }
    }
    Prefs::SetString(kCurrentKey, Format::General(vCurrExp));
}

void Experience::OffGain() {
    if (fxGain) {
        fxGain->SetActive(false);
    }
}

void Experience::SendNotification(const std::vector<std::string>& content) {
    notifications.push_back(content);
    std::string line;
    for (const auto& text : content) {
        if (!line.empty()) {
            line += " | ";
        }
        for (char c : text) {
            const auto code = static_cast<unsigned char>(c);
            line += (code < 0x20 || code == 0x7f) ? ' ' : c;
        }
    }
    std::fprintf(stderr, "experience: notification not delivered (no notification service): %s\n",
                 line.c_str());
}

void Experience::LevelUpdate(double exp, Text* levelName, Text* levelProcessText, Image* processLevel) {
    GainExp(exp);
    if (levelName != nullptr) {
        levelName->SetText(std::to_string(vLevel));
    }
    if (levelProcessText != nullptr) {
        // Shown as whole, grouped numbers like every other amount; the values keep their fractions.
        levelProcessText->SetText(Format::Grouped(vCurrExp) + "/" + Format::Grouped(vExpLeft));
    }
    if (processLevel != nullptr) {
        processLevel->SetFillAmount(Fill(vCurrExp, vExpLeft));
    }
    if (onPlayerRecordChanged) {
        onPlayerRecordChanged();
    }
}

double Experience::SpinExperience(double totalBet, float boosterTimeLeft) {
    double exp = totalBet * Format::Widen(0.1f);
    if (boosterTimeLeft > 0) {
        exp = exp + exp;
    }
    return exp;
}

int32_t Experience::LevelReward(int level) {
    int64_t product = static_cast<int64_t>(level) * 10000;
    if (product > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (product < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(product);
}

std::string Experience::StorePageUrl() {
    if (StorePageUrlPrefix.empty()) {
        return "";
    }
    return StorePageUrlPrefix + PercentEncoding::Encode(Device::ApplicationId());
}

std::string Experience::WholeNumberText(double value) {
    if (std::isnan(value)) {
        return "0";
    }
    // 2^63 is the first double past the 64-bit range; truncation below it is exact.
    constexpr double kLimit = 9223372036854775808.0;
    if (value >= kLimit) {
        return std::to_string(std::numeric_limits<int64_t>::max());
    }
    if (value < -kLimit) {
        return std::to_string(std::numeric_limits<int64_t>::min());
    }
    return std::to_string(static_cast<int64_t>(value));
}

void Experience::LevelUpReward() {
    if (!fxLVUP || vLevel < kFirstRewardLevel) {
        return;
    }
    if (reward) {
        reward->SetText(Format::Grouped(LevelReward(vLevel)));
    }
    if (levelValue) {
        levelValue->SetText(std::to_string(vLevel));
    }
    Fire(fxLVUP.Get(), "Open");
    if (SceneObject* sound = fxLVUP->Child(0)) {
        if (auto* source = sound->GetComponent<AudioSource>()) {
            source->Play();
        }
    }
    if (collect) {
        collect->RemoveAllListeners();
        collect->AddListener(Bind(this, &Experience::Collect));
    }
}

void Experience::Collect() {
    // One press pays: a second one while the popup closes would pay the same reward again.
    if (collect) {
        collect->RemoveAllListeners();
    }
    Fire(fxLVUP.Get(), "Close");
    // The level at the time of the press, which may be later than the popup's.
    if (payReward) {
        payReward(Coins::Whole(LevelReward(vLevel)));
    }
}

void Experience::RatePrompt() {
    int lastRate = Prefs::GetInt(kRateKey, 0);
    if (lastRate == kRateSilenced || !fxRate || vLevel % kRateEvery != 0) {
        return;
    }
    if (butRate) {
        butRate->RemoveAllListeners();
        butRate->AddListener(Bind(this, &Experience::Rate));
    }
    // Remembering the level keeps the prompt to one opening per multiple of ten.
    if (lastRate != vLevel) {
        Prefs::SetInt(kRateKey, vLevel);
        Fire(fxRate.Get(), "Open");
    }
}

void Experience::Rate() {
    Prefs::SetInt(kRateKey, kRateSilenced);
    std::string url = StorePageUrl();
    if (url.empty()) {
        std::fprintf(stderr, "experience: no store page address configured\n");
    } else {
        Device::OpenUrl(url);
    }
    Fire(fxRate.Get(), "Close");
}

void Experience::AnnounceUnlock() {
    AssetBundleController* manager = AssetBundleController::Instance;
    if (!fxUnlockLV || manager == nullptr) {
        return;
    }
    int index = -1;
    for (size_t i = 0; i < manager->bundleDatas.size(); ++i) {
        if (manager->bundleDatas[i].LevelRequire == vLevel) {
            index = static_cast<int>(i);
            break;
        }
    }
    if (index < 0) {
        return;
    }

    // One play action per announcement, bound again whenever the bundle reports ready.
    auto play = std::make_shared<std::function<void()>>([index] {
        if (AssetBundleController::Instance != nullptr) {
            AssetBundleController::Instance->selectedAsset = index;
        }
        if (Engine::Current() != nullptr) {
            Engine::Current()->LoadScene("Game");
        }
    });
    // The manager outlives this scene: the callback dies with the popup.
    auto progress = Bind(fxUnlockLV, [index, play](SceneObject& object, float value) {
        if (!(value > 1.0f)) {
            return;
        }
        Fire(&object, "Open");
        SceneObject* picture = object.Child(0);
        if (picture == nullptr) {
            return;
        }
        AssetBundleController* current = AssetBundleController::Instance;
        auto* image = picture->GetComponent<Image>();
        if (image != nullptr && current != nullptr && index < static_cast<int>(current->bundleDatas.size())) {
            image->sprite = current->bundleDatas[static_cast<size_t>(index)].Sprite;
        }
        SceneObject* playObject = picture->Child(0);
        auto* button = playObject != nullptr ? playObject->GetComponent<Button>() : nullptr;
        if (button != nullptr) {
            button->RemoveAllListeners();
            button->AddListener([play] { (*play)(); });
        }
    });
    std::string name = manager->bundleDatas[static_cast<size_t>(index)].Name;
    if (bundleLoader) {
        bundleLoader(name, progress);
    } else {
        manager->LoadBundle(name, progress, false);
    }
}

}  // namespace nl
