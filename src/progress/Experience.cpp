#include "progress/Experience.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "content/AssetBundleController.h"
#include "model/OutcomeJournal.h"
#include "model/PayData.h"
#include "platform/audio/AudioSource.h"
#include "platform/base/PercentEncoding.h"
#include "platform/core/Bind.h"
#include "platform/core/Engine.h"
#include "platform/net/WebRequest.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"
#include "platform/ui/Animator.h"
#include "platform/ui/LogWindow.h"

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

int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return sum;
}

// The bar's fill: both operands narrowed to single precision before dividing; a level
// curve of zero (a set-up with vExpMod = 0) shows an empty bar rather than NaN.
float Fill(int64_t current, int64_t needed) {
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
    allEXP_ = ReadWhole(Prefs::GetString(kTotalKey, "0"));
    vCurrExp = ReadWhole(Prefs::GetString(kCurrentKey, "0"));
    vExpLeft = ExperiencePoints(vLevel);
    if (levelValue) {
        levelValue->SetText(std::to_string(vLevel));
    }
    if (levelProcess) {
        levelProcess->SetFillAmount(Fill(vCurrExp, vExpLeft));
    }
}

void Experience::OnFirstActive() {
    // Rewards reached before a quit and never collected are offered again, once.
    ShowUnpaid();
}

void Experience::OnDestroy() {
    if (Instance == this) {
        Instance = nullptr;
    }
}

int64_t Experience::ExperiencePoints(int level) const {
    double l = static_cast<double>(level);
    double points = (vExpMod * l) * (static_cast<double>(PayData::betline[3]) * l);
    // 2^63 is the first double past the 64-bit range.
    constexpr double kLimit = 9223372036854775808.0;
    if (!(points > 0)) {
        return 0;
    }
    if (points >= kLimit) {
        return std::numeric_limits<int64_t>::max();
    }
    return std::llround(points);
}

void Experience::GainExp(int64_t e) {
    if (e < 0) {
        e = 0;
    }
    if (e > 0 && fxGain) {
        fxGain->SetActive(true);
        Invoke("OffGain", kGainFlashSeconds, [this] { OffGain(); });
    }
    // The gain, the levels it fills, their rewards and the remainder: one transaction, so a
    // kill keeps all of it or none (a level stored without its experience spent would rise
    // twice).
    Prefs::Batch step;
    vCurrExp = SaturatingAdd(vCurrExp, e);
    allEXP_ = SaturatingAdd(allEXP_, e);
    Prefs::SetString(kTotalKey, std::to_string(allEXP_));

    const int before = vLevel;
    while (vCurrExp >= vExpLeft && vLevel < std::numeric_limits<int>::max()) {
        RaiseLevel();
        // A curve of zero (a set-up with vExpMod = 0) fills every level at once: one per call.
        if (vExpLeft <= 0) {
            break;
        }
    }
    Prefs::SetString(kCurrentKey, std::to_string(vCurrExp));
    if (vLevel != before) {
        ShowUnpaid();
    }
}

void Experience::RaiseLevel() {
    vCurrExp -= vExpLeft;
    vLevel += 1;
    Prefs::SetInt(kLevelKey, vLevel);
    vExpLeft = ExperiencePoints(vLevel);
    // The reward is owed from the moment the level is reached, where a popup can pay it.
    if (fxLVUP && vLevel >= kFirstRewardLevel) {
        OutcomeJournal(kJournalKind)
            .Draw(nlohmann::json{{"level", vLevel}}, Coins::Whole(LevelReward(vLevel)));
    }
    RatePrompt();
    AnnounceUnlock();
    if (onLevelReached) {
        onLevelReached(vLevel);
    }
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
    // A desktop has no notification service; the on-screen log (Tab) still shows it, the
    // terminal is left to what an operator needs.
    LogWindow::Log("experience: notification not delivered (no notification service): " + line);
}

void Experience::LevelUpdate(int64_t exp, Text* levelName, Text* levelProcessText, Image* processLevel) {
    GainExp(exp);
    if (levelName != nullptr) {
        levelName->SetText(std::to_string(vLevel));
    }
    if (levelProcessText != nullptr) {
        levelProcessText->SetText(Format::Grouped(vCurrExp) + "/" + Format::Grouped(vExpLeft));
    }
    if (processLevel != nullptr) {
        processLevel->SetFillAmount(Fill(vCurrExp, vExpLeft));
    }
    if (onPlayerRecordChanged) {
        onPlayerRecordChanged();
    }
}

int64_t Experience::SpinExperience(Coins totalBet, float boosterTimeLeft) {
    if (totalBet.IsNegative()) {
        return 0;
    }
    int64_t exp = totalBet.MulDiv(1, 10).WholeCoins();
    if (boosterTimeLeft > 0) {
        exp = SaturatingAdd(exp, exp);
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

int64_t Experience::ReadWhole(const std::string& text) {
    const int64_t whole = Format::ParseInt64(text);
    if (whole != 0) {
        return whole;
    }
    const double value = Format::ParseDouble(text);
    constexpr double kLimit = 9223372036854775808.0;
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= kLimit) {
        return std::numeric_limits<int64_t>::max();
    }
    if (value < -kLimit) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(value);
}

std::vector<int> Experience::UnpaidLevels() const {
    std::vector<int> levels;
    for (const OutcomeJournal::Entry& entry : OutcomeJournal(kJournalKind).Pending()) {
        levels.push_back(entry.record.value("level", 0));
    }
    return levels;
}

Coins Experience::UnpaidReward() const {
    Coins sum;
    for (const OutcomeJournal::Entry& entry : OutcomeJournal(kJournalKind).Pending()) {
        sum += entry.owed;
    }
    return sum;
}

void Experience::ShowUnpaid() {
    if (!fxLVUP) {
        return;
    }
    const OutcomeJournal journal(kJournalKind);
    const std::vector<OutcomeJournal::Entry> open = journal.Pending();
    if (open.empty()) {
        return;
    }
    Coins sum;
    int first = std::numeric_limits<int>::max();
    int last = 0;
    for (const OutcomeJournal::Entry& entry : open) {
        sum += entry.owed;
        const int level = entry.record.value("level", 0);
        first = std::min(first, level);
        last = std::max(last, level);
    }
    if (reward) {
        reward->SetText(Format::Grouped(sum));
    }
    if (rewardCaption) {
        std::string caption = "REWARD";
        if (open.size() > 1) {
            caption = static_cast<size_t>(last - first + 1) == open.size()
                          ? "REWARD FOR LEVELS " + std::to_string(first) + " TO " + std::to_string(last)
                          : "REWARD FOR " + std::to_string(open.size()) + " LEVELS";
        }
        rewardCaption->SetText(caption);
    }
    if (levelValue) {
        levelValue->SetText(std::to_string(vLevel));
    }
    for (const OutcomeJournal::Entry& entry : open) {
        journal.Show(entry.id);
    }
    if (SceneObject* sound = fxLVUP->Child(0)) {
        if (auto* source = sound->GetComponent<AudioSource>()) {
            source->Play();
        }
    }
    // A level reached while the popup is open adds to it: the popup and its COLLECT (with
    // whatever else listens to it) stay as they are.
    if (popupBound_) {
        return;
    }
    popupBound_ = true;
    Fire(fxLVUP.Get(), "Open");
    if (collect) {
        collect->RemoveAllListeners();
        collect->AddListener(Bind(this, &Experience::Collect));
    }
}

void Experience::Collect() {
    // One press pays: a second one while the popup closes would find nothing owed anyway.
    if (collect) {
        collect->RemoveAllListeners();
    }
    popupBound_ = false;
    Fire(fxLVUP.Get(), "Close");
    // Without a balance to pay into the rewards stay owed, for a scene that has one.
    if (!payReward) {
        return;
    }
    // Each reward is settled in a transaction of its own: a kill between two leaves the rest
    // owed, offered again at the next start.
    const OutcomeJournal journal(kJournalKind);
    for (const OutcomeJournal::Entry& entry : journal.Pending()) {
        journal.Settle(entry.id, [this](Coins owed) { payReward(owed); });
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
