#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "content/AssetBundleController.h"
#include "platform/assets/Sprite.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Bind.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"
#include "platform/ui/Animator.h"
#include "progress/Experience.h"

namespace nl {
namespace {

const double kNeed1 = 57499.998807907104;

BundleData Entry(std::string name, SpritePtr sprite, int levelRequire) {
    BundleData entry;
    entry.Name = std::move(name);
    entry.Sprite = std::move(sprite);
    entry.LevelRequire = levelRequire;
    return entry;
}

std::vector<std::string> Triggers(SceneObject* object) {
    return object->GetComponent<Animator>()->triggers;
}

// A scene with one Experience and every popup, label and button it can use, each popup
// with an animator. Stored entries are set before Load(), as a real scene reads them at
// creation.
class ExperienceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Prefs::Close();
        Prefs::DeleteAll();
        Device::ResetForTests();
        Device::SetHeadless(true);
        Experience::StorePageUrlPrefix = "https://apps.example.test/store/apps/details?id=";
        engine.RegisterScene("Game", [](Scene& s) { s.CreateObject("machine"); });
    }

    void TearDown() override {
        Experience::StorePageUrlPrefix.clear();
        if (AssetBundleController::Instance == &manager) {
            AssetBundleController::Instance = nullptr;
        }
        Prefs::Close();
        Prefs::DeleteAll();
    }

    // Builds the scene; `bare` leaves out every optional object.
    void Load(bool bare = false) {
        engine.RegisterScene("Level", [this, bare](Scene& s) {
            SceneObject* holder = s.CreateObject("experience");
            exp = holder->AddComponent<Experience>();
            exp->payReward = [this](Coins amount) { paid.push_back(amount.ToDouble()); };
            exp->onPlayerRecordChanged = [this] { ++recordPosts; };
            exp->bundleLoader = [this](const std::string& name, std::function<void(float)> progress) {
                loaded.push_back(name);
                progressCallbacks.push_back(std::move(progress));
            };
            if (bare) {
                return;
            }
            lvup = s.CreateObject("fxLVUP");
            lvup->AddComponent<Animator>();
            sound = lvup->CreateChild("sound")->AddComponent<AudioSource>();
            sound->clip = AudioClip::Silent("levelup", 1.0);
            rewardText = lvup->CreateChild("reward")->AddComponent<Text>();
            collectButton = lvup->CreateChild("collect")->AddComponent<Button>();

            rate = s.CreateObject("fxRate");
            rate->AddComponent<Animator>();
            rateButton = rate->CreateChild("rate")->AddComponent<Button>();

            unlock = s.CreateObject("fxUnlockLV");
            unlock->AddComponent<Animator>();
            SceneObject* picture = unlock->CreateChild("picture");
            unlockImage = picture->AddComponent<Image>();
            playButton = picture->CreateChild("play")->AddComponent<Button>();

            gain = s.CreateObject("fxGain");
            gain->SetActive(false);
            value = s.CreateObject("levelValue")->AddComponent<Text>();
            bar = s.CreateObject("levelProcess")->AddComponent<Image>();

            exp->fxLVUP = lvup;
            exp->reward = rewardText;
            exp->collect = collectButton;
            exp->fxRate = rate;
            exp->butRate = rateButton;
            exp->fxUnlockLV = unlock;
            exp->fxGain = gain;
            exp->levelValue = value;
            exp->levelProcess = bar;
        });
        ASSERT_TRUE(engine.LoadSceneNow("Level"));
    }

    // Fills the level below `level` exactly, so the next gain of 0 is not needed.
    void RaiseTo(int level) {
        exp->vLevel = level - 1;
        exp->vExpLeft = exp->ExperiencePoints(level - 1);
        exp->vCurrExp = 0;
        exp->GainExp(exp->vExpLeft);
        ASSERT_EQ(exp->vLevel, level);
    }

    void UseContentList(std::vector<BundleData> entries) {
        manager.bundleDatas = std::move(entries);
        AssetBundleController::Instance = &manager;
    }

    Engine engine;
    AssetBundleController manager;  // never attached: only its content list is read
    Experience* exp = nullptr;
    SceneObject* lvup = nullptr;
    SceneObject* rate = nullptr;
    SceneObject* unlock = nullptr;
    SceneObject* gain = nullptr;
    AudioSource* sound = nullptr;
    Text* rewardText = nullptr;
    Text* value = nullptr;
    Image* bar = nullptr;
    Image* unlockImage = nullptr;
    Button* collectButton = nullptr;
    Button* rateButton = nullptr;
    Button* playButton = nullptr;

    std::vector<double> paid;
    int recordPosts = 0;
    std::vector<std::string> loaded;
    std::vector<std::function<void(float)>> progressCallbacks;
};

TEST_F(ExperienceTest, LevelCurveFollowsTheSinglePrecisionFactor) {
    Load(true);
    EXPECT_EQ(exp->vExpMod, 1.149999976158142);
    struct Case {
        int level;
        double need;
    };
    for (Case c : {Case{1, kNeed1}, Case{2, 229999.99523162842}, Case{5, 1437499.9701976776},
                   Case{10, 5749999.88079071}, Case{20, 22999999.52316284}, Case{30, 51749998.927116394}}) {
        EXPECT_DOUBLE_EQ(exp->ExperiencePoints(c.level), c.need) << "level " << c.level;
    }
    exp->vExpMod = 2;
    EXPECT_EQ(exp->ExperiencePoints(3), 2.0 * 3 * 50000 * 3);
}

TEST_F(ExperienceTest, FreshInstallStartsAtLevelOneWithAnEmptyBar) {
    Load();
    EXPECT_EQ(Experience::Instance, exp);
    EXPECT_EQ(exp->vLevel, 1);
    EXPECT_EQ(exp->vCurrExp, 0);
    EXPECT_EQ(exp->AllExp(), 0);
    EXPECT_DOUBLE_EQ(exp->vExpLeft, kNeed1);
    EXPECT_EQ(value->text, "1");
    EXPECT_EQ(bar->fillAmount, 0.0f);
}

TEST_F(ExperienceTest, CreationReadsTheStoredEntries) {
    Prefs::SetInt("playerLevel", 7);
    Prefs::SetString("playerEXP", "99999");
    Prefs::SetString("playerCurEXP", "1234.5");
    Load();
    EXPECT_EQ(exp->vLevel, 7);
    EXPECT_EQ(exp->AllExp(), 99999);
    EXPECT_EQ(exp->vCurrExp, 1234.5);
    EXPECT_EQ(exp->vExpLeft, exp->ExperiencePoints(7));
    EXPECT_EQ(value->text, "7");
    EXPECT_EQ(bar->fillAmount, 1234.5f / static_cast<float>(exp->ExperiencePoints(7)));
}

TEST_F(ExperienceTest, UnreadableStoredEntriesGiveZeroExperienceAndLevelOne) {
    struct Case {
        const char* text;
        int level;
    };
    for (Case c : {Case{"abc", 0}, Case{"", -4}, Case{"12x", 1}, Case{"1e400", 0}, Case{"NaN", 1}}) {
        Prefs::DeleteAll();
        Prefs::SetString("playerEXP", c.text);
        Prefs::SetString("playerCurEXP", c.text);
        Prefs::SetInt("playerLevel", c.level);
        Load();
        EXPECT_EQ(exp->AllExp(), 0) << c.text;
        EXPECT_EQ(exp->vCurrExp, 0) << c.text;
        EXPECT_EQ(exp->vLevel, 1) << "stored level " << c.level;
    }
    // A level stored as text is not a level.
    Prefs::DeleteAll();
    Prefs::SetString("playerLevel", "9");
    Load();
    EXPECT_EQ(exp->vLevel, 1);
}

TEST_F(ExperienceTest, OneLevelPerGainAndTheRemainderCarriesOver) {
    Load();
    double need1 = exp->ExperiencePoints(1);
    double need2 = exp->ExperiencePoints(2);
    double need3 = exp->ExperiencePoints(3);
    double big = need1 + need2 + need3 + 100;

    exp->GainExp(big);
    EXPECT_EQ(exp->vLevel, 2);
    EXPECT_EQ(exp->vCurrExp, big - need1);
    EXPECT_EQ(exp->vExpLeft, need2);

    exp->GainExp(0);
    EXPECT_EQ(exp->vLevel, 3);
    exp->GainExp(0);
    EXPECT_EQ(exp->vLevel, 4);
    EXPECT_EQ(exp->vCurrExp, ((big - need1) - need2) - need3);
    exp->GainExp(0);
    EXPECT_EQ(exp->vLevel, 4);
    EXPECT_EQ(exp->AllExp(), big);
    EXPECT_EQ(Prefs::GetInt("playerLevel", 1), 4);
}

TEST_F(ExperienceTest, ExactlyFullLevelRisesWithNothingLeft) {
    Load();
    exp->GainExp(kNeed1 - 0.5);
    EXPECT_EQ(exp->vLevel, 1);
    exp->GainExp(0.5);
    EXPECT_EQ(exp->vLevel, 2);
    EXPECT_EQ(exp->vCurrExp, (kNeed1 - 0.5 + 0.5) - exp->ExperiencePoints(1));
}

TEST_F(ExperienceTest, LevelsTwoToFourPayNothing) {
    Load();
    for (int level : {2, 3, 4}) {
        RaiseTo(level);
        EXPECT_TRUE(Triggers(lvup).empty()) << level;
        EXPECT_EQ(rewardText->text, "") << level;
        EXPECT_EQ(collectButton->ListenerCount(), 0u) << level;
        EXPECT_FALSE(sound->IsPlaying()) << level;
    }
    EXPECT_EQ(value->text, "1");  // the lobby label changes only with a reward popup
}

TEST_F(ExperienceTest, RewardFromLevelFiveIsPaidOnlyWhenCollected) {
    Load();
    RaiseTo(5);
    EXPECT_EQ(rewardText->text, "50,000");
    EXPECT_EQ(value->text, "5");
    EXPECT_EQ(Triggers(lvup), std::vector<std::string>{"Open"});
    EXPECT_TRUE(sound->IsPlaying());
    EXPECT_TRUE(paid.empty());

    ASSERT_TRUE(collectButton->Click());
    EXPECT_EQ(paid, std::vector<double>{50000});
    EXPECT_EQ(Triggers(lvup).back(), "Close");
}

TEST_F(ExperienceTest, CollectPaysTheLevelAtThePressOnce) {
    Load();
    RaiseTo(9);
    RaiseTo(10);
    EXPECT_EQ(rewardText->text, "100,000");
    EXPECT_EQ(collectButton->ListenerCount(), 1u);  // the level-9 binding was replaced
    exp->vLevel = 12;
    ASSERT_TRUE(collectButton->Click());
    EXPECT_EQ(paid, std::vector<double>{120000});
    // A second press while the popup closes pays nothing more.
    collectButton->Click();
    EXPECT_EQ(paid, std::vector<double>{120000});
}

TEST_F(ExperienceTest, RewardWithoutMachineIsNotPaid) {
    Load();
    exp->payReward = nullptr;
    RaiseTo(5);
    ASSERT_TRUE(collectButton->Click());
    EXPECT_EQ(Triggers(lvup).back(), "Close");
}

// What a scene binds the reward to may be gone before the popup's button is pressed: the
// hook dies with its target, and the press pays nobody.
class Purse : public Component {
public:
    std::vector<double>* paid = nullptr;
    void Add(Coins amount) { paid->push_back(amount.ToDouble()); }
};

TEST_F(ExperienceTest, ARewardBoundToADestroyedOwnerPaysNobody) {
    Load();
    Purse* purse = engine.ActiveScene()->CreateObject("purse")->AddComponent<Purse>();
    purse->paid = &paid;
    exp->payReward = Bind(purse, &Purse::Add);
    RaiseTo(5);
    Destroy(purse->GetObject());
    engine.Step(1);
    ASSERT_TRUE(collectButton->Click());
    EXPECT_TRUE(paid.empty());
    EXPECT_EQ(Triggers(lvup).back(), "Close");

    // A live owner is paid through the same binding, at the next level-up.
    purse = engine.ActiveScene()->CreateObject("purse")->AddComponent<Purse>();
    purse->paid = &paid;
    exp->payReward = Bind(purse, &Purse::Add);
    RaiseTo(6);
    ASSERT_TRUE(collectButton->Click());
    EXPECT_EQ(paid, std::vector<double>{60000});
}

TEST_F(ExperienceTest, RewardIsAThirtyTwoBitProductThatNeverWraps) {
    struct Case {
        int level;
        int32_t reward;
    };
    for (Case c : {Case{5, 50000}, Case{30, 300000}, Case{214748, 2147480000}, Case{214749, INT32_MAX},
                   Case{INT_MAX, INT32_MAX}}) {
        EXPECT_EQ(Experience::LevelReward(c.level), c.reward) << c.level;
    }
    Load();
    RaiseTo(214749);
    EXPECT_EQ(rewardText->text, "2,147,483,647");
}

TEST_F(ExperienceTest, RatePromptOpensOncePerTenthLevel) {
    Load();
    RaiseTo(9);
    EXPECT_TRUE(Triggers(rate).empty());
    RaiseTo(10);
    EXPECT_EQ(Triggers(rate), std::vector<std::string>{"Open"});
    EXPECT_EQ(Prefs::GetInt("lastRate", 0), 10);

    // Reaching 10 again (a restored store) binds the button but opens nothing.
    RaiseTo(10);
    EXPECT_EQ(Triggers(rate).size(), 1u);
    EXPECT_EQ(rateButton->ListenerCount(), 1u);

    RaiseTo(15);
    RaiseTo(20);
    EXPECT_EQ(Triggers(rate).size(), 2u);
    EXPECT_EQ(Prefs::GetInt("lastRate", 0), 20);
}

TEST_F(ExperienceTest, RateButtonOpensTheStorePageAndSilencesThePrompt) {
    Load();
    RaiseTo(10);
    ASSERT_TRUE(rateButton->Click());
    EXPECT_EQ(Prefs::GetInt("lastRate", 0), -1);
    EXPECT_EQ(
        Device::OpenedUrls(),
        std::vector<std::string>{"https://apps.example.test/store/apps/details?id=com.ninelines.slots"});
    EXPECT_EQ(Triggers(rate).back(), "Close");

    rate->GetComponent<Animator>()->ClearTriggers();
    rateButton->RemoveAllListeners();
    for (int level : {20, 30, 40}) {
        RaiseTo(level);
    }
    EXPECT_TRUE(Triggers(rate).empty());
    EXPECT_EQ(rateButton->ListenerCount(), 0u);
    EXPECT_EQ(Prefs::GetInt("lastRate", 0), -1);
}

TEST_F(ExperienceTest, StorePageAddressComesFromTheSetting) {
    Device::SetApplicationId("odd id&x=1");
    EXPECT_EQ(Experience::StorePageUrl(), "https://apps.example.test/store/apps/details?id=odd%20id%26x%3D1");

    Experience::StorePageUrlPrefix.clear();
    EXPECT_EQ(Experience::StorePageUrl(), "");
    Load();
    RaiseTo(10);
    ASSERT_TRUE(rateButton->Click());
    EXPECT_TRUE(Device::OpenedUrls().empty());
    EXPECT_EQ(Prefs::GetInt("lastRate", 0), -1);
}

TEST_F(ExperienceTest, StoredTextsKeepWholeTotalAndFractionalCurrent) {
    Load();
    exp->GainExp(12.5);
    EXPECT_EQ(Prefs::GetString("playerEXP", ""), "12");
    EXPECT_EQ(Prefs::GetString("playerCurEXP", ""), "12.5");

    exp->GainExp(kNeed1);
    EXPECT_EQ(Prefs::GetString("playerEXP", ""), "57512");
    // The carried remainder keeps its rounding residue; only the total is cut to whole numbers.
    EXPECT_EQ(Prefs::GetString("playerCurEXP", ""), Format::General(exp->vCurrExp));
    EXPECT_NEAR(exp->vCurrExp, 12.5, 1e-9);
    EXPECT_EQ(Prefs::GetInt("playerLevel", 0), 2);

    struct Case {
        double value;
        const char* text;
    };
    for (Case c : {Case{0.999, "0"}, Case{-12.5, "-12"}, Case{1e15 + 0.5, "1000000000000000"},
                   Case{1e19, "9223372036854775807"}, Case{-1e19, "-9223372036854775808"},
                   Case{std::numeric_limits<double>::quiet_NaN(), "0"}}) {
        EXPECT_EQ(Experience::WholeNumberText(c.value), c.text) << c.value;
    }
}

TEST_F(ExperienceTest, ProgressSurvivesARestartThroughTheStoreFile) {
    char pattern[] = "/tmp/nl-exp-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    ASSERT_TRUE(Prefs::Open(dir + "/prefs.sqlite3"));
    Load();
    exp->GainExp(kNeed1 + 4500.000067055225);
    double current = exp->vCurrExp;
    Prefs::Close();

    ASSERT_TRUE(Prefs::Open(dir + "/prefs.sqlite3"));
    Load();
    EXPECT_EQ(exp->vLevel, 2);
    EXPECT_EQ(exp->AllExp(), 61999);
    EXPECT_NEAR(exp->vCurrExp, current, 1e-9);
    EXPECT_EQ(Prefs::GetString("playerCurEXP", ""), Format::General(current));
    Prefs::Close();
    std::filesystem::remove_all(dir);
}

TEST_F(ExperienceTest, SpinExperienceDoublesWhileTheBoosterRuns) {
    const double plain = 45000 * 0.10000000149011612;
    EXPECT_EQ(Experience::SpinExperience(45000), plain);
    struct Case {
        float timeLeft;
        double exp;
    };
    for (Case c : {Case{120, plain + plain}, Case{0.5f, plain + plain}, Case{0, plain}, Case{-1, plain}}) {
        EXPECT_EQ(Experience::SpinExperience(45000, c.timeLeft), c.exp) << c.timeLeft;
    }
}

TEST_F(ExperienceTest, LevelUpdateRefreshesTheMachineDisplayAndPostsTheRecord) {
    Load();
    Engine* e = &engine;
    SceneObject* machine = e->ActiveScene()->CreateObject("machineDisplay");
    Text* levelName = machine->CreateChild("LevelName")->AddComponent<Text>();
    Text* levelText = machine->CreateChild("LevelProcess")->AddComponent<Text>();
    Image* levelBar = machine->CreateChild("processLevel")->AddComponent<Image>();

    exp->LevelUpdate(0, levelName, levelText, levelBar);
    EXPECT_EQ(levelName->text, "1");
    // Whole, grouped numbers on the screen; the stored experience keeps its fraction.
    EXPECT_EQ(levelText->text, "0/57,500");
    EXPECT_EQ(levelBar->fillAmount, 0.0f);
    EXPECT_EQ(recordPosts, 1);

    exp->LevelUpdate(Experience::SpinExperience(45000), levelName, levelText, levelBar);
    EXPECT_EQ(levelText->text, "4,500/57,500");
    EXPECT_EQ(levelBar->fillAmount, 4500.00006705523f / 57499.9988079071f);
    EXPECT_EQ(Prefs::GetString("playerCurEXP", ""), "4500.00006705523");
    EXPECT_EQ(recordPosts, 2);

    // Any display may be missing; the gain and the post still happen.
    exp->LevelUpdate(kNeed1, nullptr, nullptr, nullptr);
    EXPECT_EQ(exp->vLevel, 2);
    EXPECT_EQ(recordPosts, 3);

    // The residue a player once saw, part way through level 2.
    exp->vCurrExp = 172000.004611909;
    exp->LevelUpdate(0, levelName, levelText, levelBar);
    EXPECT_EQ(levelText->text, "172,000/230,000");
}

TEST_F(ExperienceTest, StoredExperienceThatFillsTheLevelRisesOnAZeroUpdate) {
    Prefs::SetString("playerCurEXP", "60000");
    Load();
    exp->LevelUpdate(0, nullptr, nullptr, nullptr);
    EXPECT_EQ(exp->vLevel, 2);
    EXPECT_FALSE(gain->ActiveSelf());
}

TEST_F(ExperienceTest, GainFlashShowsForAMomentOnlyForRealGains) {
    Load();
    exp->GainExp(0);
    EXPECT_FALSE(gain->ActiveSelf());
    exp->GainExp(1);
    EXPECT_TRUE(gain->ActiveSelf());
    engine.RunFor(0.7);
    EXPECT_TRUE(gain->ActiveSelf());
    engine.RunFor(0.2);
    EXPECT_FALSE(gain->ActiveSelf());
}

TEST_F(ExperienceTest, UnlockAnnouncesTheFirstGameOfTheNewLevelWhenItsBundleIsReady) {
    auto first = Sprite::FromPicture("first", nullptr);
    auto second = Sprite::FromPicture("second", nullptr);
    UseContentList({Entry("intro", nullptr, 0), Entry("gold", first, 6), Entry("silver", second, 6)});
    Load();

    RaiseTo(7);
    EXPECT_TRUE(loaded.empty());  // no game unlocks at 7
    RaiseTo(6);
    ASSERT_EQ(loaded, std::vector<std::string>{"gold"});

    for (float progress : {0.0f, 0.5f, 1.0f}) {
        progressCallbacks[0](progress);
    }
    EXPECT_TRUE(Triggers(unlock).empty());
    EXPECT_EQ(playButton->ListenerCount(), 0u);

    progressCallbacks[0](1.1f);
    EXPECT_EQ(Triggers(unlock), std::vector<std::string>{"Open"});
    EXPECT_EQ(unlockImage->sprite, first);
    EXPECT_EQ(playButton->ListenerCount(), 1u);
    progressCallbacks[0](1.1f);
    EXPECT_EQ(playButton->ListenerCount(), 1u);

    ASSERT_TRUE(playButton->Click());
    EXPECT_EQ(manager.selectedAsset, 1);
    engine.Step();
    EXPECT_EQ(engine.ActiveScene()->Name(), "Game");

    // The manager outlives the scene: a late report finds the popup gone and does nothing.
    progressCallbacks[0](1.1f);
}

TEST_F(ExperienceTest, ExperienceWithoutPopupsStillRisesThroughEveryKindOfLevel) {
    UseContentList({Entry("gold", nullptr, 10)});
    Load(true);
    for (int level = 2; level <= 31; ++level) {
        exp->GainExp(exp->vExpLeft);
    }
    EXPECT_EQ(exp->vLevel, 31);
    EXPECT_TRUE(loaded.empty());
    EXPECT_EQ(Prefs::GetInt("lastRate", 0), 0);
    EXPECT_TRUE(paid.empty());
}

TEST_F(ExperienceTest, NotificationsAreRecordedNotDelivered) {
    Load(true);
    exp->SendNotification({"Collect your daily 10,000 reward!", "Become a billionaire with us."});
    ASSERT_EQ(exp->notifications.size(), 1u);
    EXPECT_EQ(exp->notifications[0][1], "Become a billionaire with us.");
}

TEST_F(ExperienceTest, InstanceIsTheLatestAndClearsWithIt) {
    Load(true);
    Experience* first = exp;
    Experience* second = engine.ActiveScene()->CreateObject("another")->AddComponent<Experience>();
    EXPECT_EQ(Experience::Instance, second);
    EXPECT_NE(first, second);
    engine.LoadSceneNow("Game");
    EXPECT_EQ(Experience::Instance, nullptr);
}

}  // namespace
}  // namespace nl
