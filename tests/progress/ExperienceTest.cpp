/*
 * Drives Experience in a small scene and checks how points become levels, how rewards stay owed
 * until collected, and what the store keeps. Gains go in through GainExp or LevelUpdate; the
 * results are read from the labels, the animators' trigger lists, Prefs, and the fixture's records
 * of what the payReward, onPlayerRecordChanged and bundleLoader hooks received. Prefs, Device, the
 * store page prefix and the Instance pointers are shared by the whole process, so the fixture
 * resets what it touches around each test. Tests about one level jump there with RaiseTo() instead
 * of earning every level below it.
 */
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
#include "platform/base/Format.h"
#include "platform/core/Bind.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"
#include "platform/ui/Animator.h"
#include "progress/Experience.h"

namespace nl {
namespace {

// What level 1 needs. The curve is factor * 50000 * level * level, here about 1.15 * 50000.
const int64_t kNeed1 = 57500;

BundleData Entry(std::string name, SpritePtr sprite, int levelRequire) {
    BundleData entry;
    entry.Name = std::move(name);
    entry.Sprite = std::move(sprite);
    entry.LevelRequire = levelRequire;
    return entry;
}

// The object must carry an Animator, so this is no use after Load(true), which makes no popups.
std::vector<std::string> Triggers(SceneObject* object) {
    return object->GetComponent<Animator>()->triggers;
}

// A scene with one Experience and every popup, label and button it can use, each popup
// with an animator. Stored entries are set before Load(), as a real scene reads them at
// creation.
class ExperienceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Closing first keeps DeleteAll() away from a store file that a failed test may have left
        // open.
        Prefs::Close();
        Prefs::DeleteAll();
        Device::ResetForTests();
        Device::SetHeadless(true);
        Experience::StorePageUrlPrefix = "https://apps.example.test/store/apps/details?id=";
        // The unlock popup's play button leads to this scene.
        engine.RegisterScene("Game", [](Scene& s) { s.CreateObject("machine"); });
    }

    void TearDown() override {
        Experience::StorePageUrlPrefix.clear();
        // Instance would otherwise point into a fixture that is about to be destroyed.
        if (AssetBundleController::Instance == &manager) {
            AssetBundleController::Instance = nullptr;
        }
        Prefs::Close();
        Prefs::DeleteAll();
    }

    // Builds the scene; `bare` leaves out every optional object.
    void Load(bool bare = false) {
        // Load() may run several times in a test, and each run points the fixture's members at the
        // new scene's objects. The records (paid, recordPosts, loaded, progressCallbacks) are not
        // cleared, so they add up over all loads.
        engine.RegisterScene("Level", [this, bare](Scene& s) {
            SceneObject* holder = s.CreateObject("experience");
            exp = holder->AddComponent<Experience>();
            exp->payReward = [this](Coins amount) { paid.push_back(amount.ToDouble()); };
            exp->onPlayerRecordChanged = [this] { ++recordPosts; };
            // The progress callback is kept rather than called, so a test decides when, and how
            // often, a bundle reports.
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
            // The clip lasts a second, long enough for IsPlaying() to be seen right after a
            // level-up.
            sound->clip = AudioClip::Silent("levelup", 1.0);
            rewardText = lvup->CreateChild("reward")->AddComponent<Text>();
            captionText = lvup->CreateChild("caption")->AddComponent<Text>();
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

            // The wiring has to happen inside the scene's factory, because the labels are expected
            // to be filled as soon as Load() returns, before any frame.
            exp->fxLVUP = lvup;
            exp->reward = rewardText;
            exp->rewardCaption = captionText;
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
        // With the level below set, an empty bar and its full need as the gain, exactly one rise
        // follows: RaiseTo(5) sets level 4 and gains 920,000. Levels can be skipped or reached
        // again this way, while the total experience simply keeps growing.
        exp->vLevel = level - 1;
        exp->vExpLeft = exp->ExperiencePoints(level - 1);
        exp->vCurrExp = 0;
        exp->GainExp(exp->vExpLeft);
        ASSERT_EQ(exp->vLevel, level);
    }

    // Called before Load() in these tests, so the list is in place before any level is reached.
    // Instance is set by hand because the manager is not part of a scene.
    void UseContentList(std::vector<BundleData> entries) {
        manager.bundleDatas = std::move(entries);
        AssetBundleController::Instance = &manager;
    }

    Engine engine;
    AssetBundleController manager;  // never attached: only its content list is read
    // These point to objects the scene owns; after a bare load only `exp` is set.
    Experience* exp = nullptr;
    SceneObject* lvup = nullptr;
    SceneObject* rate = nullptr;
    SceneObject* unlock = nullptr;
    SceneObject* gain = nullptr;
    AudioSource* sound = nullptr;
    Text* rewardText = nullptr;
    Text* captionText = nullptr;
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

TEST_F(ExperienceTest, LevelCurveIsTheSinglePrecisionFactorRoundedToWholePoints) {
    Load(true);
    // This is 1.15 as a float, widened to double. The difference shows at level 30: 1.15 would
    // need 51,750,000, while this factor gives 51,749,998.927, rounded to 51,749,999.
    EXPECT_EQ(exp->vExpMod, 1.149999976158142);
    struct Case {
        int level;
        int64_t need;  // 57,499.9988..., 229,999.9952..., ... 51,749,998.927...
    };
    for (Case c : {Case{1, kNeed1}, Case{2, 230000}, Case{5, 1437500}, Case{10, 5750000}, Case{20, 23000000},
                   Case{30, 51749999}}) {
        EXPECT_EQ(exp->ExperiencePoints(c.level), c.need) << "level " << c.level;
    }
    exp->vExpMod = 2;
    EXPECT_EQ(exp->ExperiencePoints(3), 2 * 3 * 50000 * 3);
    // The product is near 4.6e23, far beyond 64 bits, and has to stop at the maximum instead of
    // wrapping.
    EXPECT_EQ(exp->ExperiencePoints(INT_MAX), INT64_MAX);
    exp->vExpMod = 0;
    EXPECT_EQ(exp->ExperiencePoints(3), 0);
}

TEST_F(ExperienceTest, FreshInstallStartsAtLevelOneWithAnEmptyBar) {
    Load();
    EXPECT_EQ(Experience::Instance, exp);
    EXPECT_EQ(exp->vLevel, 1);
    EXPECT_EQ(exp->vCurrExp, 0);
    EXPECT_EQ(exp->AllExp(), 0);
    EXPECT_EQ(exp->vExpLeft, kNeed1);
    // No frame has run yet, so the label and the bar were filled during the load.
    EXPECT_EQ(value->text, "1");
    EXPECT_EQ(bar->fillAmount, 0.0f);
}

TEST_F(ExperienceTest, CreationReadsTheStoredEntries) {
    Prefs::SetInt("playerLevel", 7);
    Prefs::SetString("playerEXP", "99999");
    Prefs::SetString("playerCurEXP", "1234.5");  // written with a fraction by an older version
    Load();
    EXPECT_EQ(exp->vLevel, 7);
    EXPECT_EQ(exp->AllExp(), 99999);
    EXPECT_EQ(exp->vCurrExp, 1234);
    // Despite its name, vExpLeft is the whole need of the current level; it does not shrink as
    // vCurrExp grows.
    EXPECT_EQ(exp->vExpLeft, exp->ExperiencePoints(7));
    EXPECT_EQ(value->text, "7");
    EXPECT_EQ(bar->fillAmount, 1234.0f / static_cast<float>(exp->ExperiencePoints(7)));
}

TEST_F(ExperienceTest, UnreadableStoredEntriesGiveZeroExperienceAndLevelOne) {
    struct Case {
        const char* text;
        int level;
    };
    // "12x" shows that a number followed by other text is not read as 12, and 1e400 is too large
    // even for a double. The levels 0 and -4 are lifted to 1.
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

// A big win's experience raises every level it covers at once, each one reached in turn.
TEST_F(ExperienceTest, OneGainRaisesEveryLevelItFillsAndTheRemainderCarriesOver) {
    Load();
    std::vector<int> reached;
    exp->onLevelReached = [&](int level) { reached.push_back(level); };
    const int64_t need1 = exp->ExperiencePoints(1);
    const int64_t need2 = exp->ExperiencePoints(2);
    const int64_t need3 = exp->ExperiencePoints(3);
    // 57,500 + 230,000 + 517,500 + 100 = 805,100: three levels are paid for in turn and 100 points
    // remain, far below what level 4 needs.
    const int64_t big = need1 + need2 + need3 + 100;

    exp->GainExp(big);
    EXPECT_EQ(exp->vLevel, 4);
    EXPECT_EQ(exp->vCurrExp, 100);
    EXPECT_EQ(exp->vExpLeft, exp->ExperiencePoints(4));
    // The hook runs once for each level, in rising order, with the level just reached.
    EXPECT_EQ(reached, (std::vector<int>{2, 3, 4}));
    // A gain of 0 must neither repeat the rise nor change the total.
    exp->GainExp(0);
    EXPECT_EQ(exp->vLevel, 4);
    EXPECT_EQ(exp->AllExp(), big);
    EXPECT_EQ(Prefs::GetInt("playerLevel", 1), 4);
    EXPECT_EQ(Prefs::GetString("playerCurEXP", ""), "100");

    // A negative gain counts as none.
    exp->GainExp(-5000);
    EXPECT_EQ(exp->vCurrExp, 100);
    EXPECT_EQ(exp->AllExp(), big);
}

TEST_F(ExperienceTest, ExactlyFullLevelRisesWithNothingLeft) {
    Load();
    // One point short, at 57,499, the level stays; reaching the need exactly is enough to rise.
    exp->GainExp(kNeed1 - 1);
    EXPECT_EQ(exp->vLevel, 1);
    exp->GainExp(1);
    EXPECT_EQ(exp->vLevel, 2);
    EXPECT_EQ(exp->vCurrExp, 0);
}

TEST_F(ExperienceTest, AZeroCurveRisesOneLevelPerGainInsteadOfForever) {
    Load(true);
    exp->vExpMod = 0;
    // Load() worked this out with the usual factor, so it is cleared by hand to match the new one.
    exp->vExpLeft = 0;
    exp->GainExp(10);
    // When every level needs 0, any amount fills any level, so a loop that runs until the bar is
    // not full would never end. One rise per gain is the limit, and the 10 points are kept.
    EXPECT_EQ(exp->vLevel, 2);
    EXPECT_EQ(exp->vCurrExp, 10);
}

TEST_F(ExperienceTest, LevelsTwoToFourPayNothing) {
    Load();
    for (int level : {2, 3, 4}) {
        RaiseTo(level);
        // The trigger list is not cleared between rounds, so each check covers the earlier levels
        // as well.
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
    // The reward is the level times 10,000.
    EXPECT_EQ(rewardText->text, "50,000");
    EXPECT_EQ(value->text, "5");
    EXPECT_EQ(Triggers(lvup), std::vector<std::string>{"Open"});
    EXPECT_TRUE(sound->IsPlaying());
    // The popup is open, but the hook has not been called: money moves only on the press.
    EXPECT_TRUE(paid.empty());

    ASSERT_TRUE(collectButton->Click());
    EXPECT_EQ(paid, std::vector<double>{50000});
    EXPECT_EQ(Triggers(lvup).back(), "Close");
}

// Levels reached while the popup is open add to it: one COLLECT pays each of them once.
TEST_F(ExperienceTest, SeveralLevelsBeforeCollectArePaidEveryOneOnce) {
    Load();
    RaiseTo(4);
    const int64_t spin = 50000;  // a tenth of a 500,000 bet
    // The bar is put one spin short of full, so the same 50,000 points exactly fill each level,
    // whatever it needs.
    exp->vCurrExp = exp->vExpLeft - spin;
    exp->GainExp(spin);  // level 5
    EXPECT_EQ(rewardText->text, "50,000");
    EXPECT_EQ(captionText->text, "REWARD");
    exp->vCurrExp = exp->vExpLeft - spin;
    exp->GainExp(spin);  // level 6, popup still open
    exp->vCurrExp = exp->vExpLeft - spin;
    exp->GainExp(spin);  // level 7
    EXPECT_EQ(exp->vLevel, 7);
    // 50,000 + 60,000 + 70,000 for levels 5, 6 and 7.
    EXPECT_EQ(rewardText->text, "180,000");
    EXPECT_EQ(captionText->text, "REWARD FOR LEVELS 5 TO 7");
    EXPECT_EQ(value->text, "7");
    EXPECT_EQ(Triggers(lvup), std::vector<std::string>{"Open"});  // opened once, never replaced
    // A listener added for each level would run the payment several times on one press.
    EXPECT_EQ(collectButton->ListenerCount(), 1u);
    EXPECT_EQ(exp->UnpaidLevels(), (std::vector<int>{5, 6, 7}));
    EXPECT_TRUE(paid.empty());

    ASSERT_TRUE(collectButton->Click());
    // The hook is called once for each level with that level's own amount, not once with the sum.
    EXPECT_EQ(paid, (std::vector<double>{50000, 60000, 70000}));
    EXPECT_EQ(Triggers(lvup).back(), "Close");
    EXPECT_TRUE(exp->UnpaidLevels().empty());
    // A second press while the popup closes pays nothing more.
    collectButton->Click();
    EXPECT_EQ(paid.size(), 3u);

    // The next level opens the popup again with its own reward only.
    RaiseTo(8);
    EXPECT_EQ(rewardText->text, "80,000");
    EXPECT_EQ(captionText->text, "REWARD");
    ASSERT_TRUE(collectButton->Click());
    EXPECT_EQ(paid.back(), 80000);
}

// A quit with rewards on the popup: the next start shows them again and pays them once.
TEST_F(ExperienceTest, ARewardLeftUnpaidByAQuitIsPaidOnceAfterTheRestart) {
    char pattern[] = "/tmp/nl-exp-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    ASSERT_TRUE(Prefs::Open(dir + "/prefs.sqlite3"));
    Load();
    RaiseTo(5);
    // The bar is empty at level 5, so its need plus that of level 6 ends exactly at level 7.
    exp->GainExp(exp->vExpLeft + exp->ExperiencePoints(6));  // 6 and 7 in one gain
    EXPECT_EQ(rewardText->text, "180,000");
    Prefs::Close();  // quit without COLLECT

    ASSERT_TRUE(Prefs::Open(dir + "/prefs.sqlite3"));
    Load();
    engine.Step();  // the first frame
    EXPECT_EQ(exp->vLevel, 7);
    // The animator is new with this scene, so this "Open" comes from the restart and not from the
    // earlier level-ups.
    EXPECT_EQ(Triggers(lvup), std::vector<std::string>{"Open"});
    EXPECT_EQ(rewardText->text, "180,000");
    EXPECT_EQ(captionText->text, "REWARD FOR LEVELS 5 TO 7");
    ASSERT_TRUE(collectButton->Click());
    // The second press must find nothing owed.
    collectButton->Click();
    EXPECT_EQ(paid, (std::vector<double>{50000, 60000, 70000}));
    Prefs::Close();

    ASSERT_TRUE(Prefs::Open(dir + "/prefs.sqlite3"));
    Load();
    engine.Step();
    EXPECT_TRUE(Triggers(lvup).empty());
    EXPECT_TRUE(exp->UnpaidLevels().empty());
    // `paid` spans all three loads, so 3 means that neither the restart nor the second press paid
    // again.
    EXPECT_EQ(paid.size(), 3u);
    Prefs::Close();
    std::filesystem::remove_all(dir);
}

TEST_F(ExperienceTest, RewardWithoutMachineStaysOwed) {
    Load();
    exp->payReward = nullptr;
    RaiseTo(5);
    ASSERT_TRUE(collectButton->Click());
    EXPECT_EQ(Triggers(lvup).back(), "Close");
    // With no hook to take the money the popup still closes, but the level stays on the unpaid
    // list.
    EXPECT_EQ(exp->UnpaidReward(), Coins::Whole(50000));
}

// What a scene binds the reward to may be gone before the popup's button is pressed: the
// hook dies with its target, and the press pays nobody.
class Purse : public Component {
public:
    // Points at the fixture's record and must be set before Add() can run.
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
    // After this frame the purse is gone and the old pointer must not be used; only the binding
    // notices that its target has died.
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
    // Level 5 is not paid late: the press on the dead binding settled it, unlike a press with no
    // hook at all, which leaves the reward owed.
    EXPECT_EQ(paid, std::vector<double>{60000});
}

TEST_F(ExperienceTest, RewardIsAThirtyTwoBitProductThatNeverWraps) {
    struct Case {
        int level;
        int32_t reward;
    };
    // 214748 * 10,000 = 2,147,480,000 still fits in 32 bits; 214749 * 10,000 = 2,147,490,000 does
    // not and is held at 2,147,483,647.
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
    // The level asked at goes into the store, so the same ten does not ask twice.
    EXPECT_EQ(Prefs::GetInt("lastRate", 0), 10);

    // Reaching 10 again (a restored store) binds the button but opens nothing.
    RaiseTo(10);
    EXPECT_EQ(Triggers(rate).size(), 1u);
    EXPECT_EQ(rateButton->ListenerCount(), 1u);

    RaiseTo(15);
    RaiseTo(20);
    // One prompt for 10 and one for 20; level 15 adds none.
    EXPECT_EQ(Triggers(rate).size(), 2u);
    EXPECT_EQ(Prefs::GetInt("lastRate", 0), 20);
}

TEST_F(ExperienceTest, RateButtonOpensTheStorePageAndSilencesThePrompt) {
    Load();
    RaiseTo(10);
    ASSERT_TRUE(rateButton->Click());
    // -1 means the player is not to be asked again; the levels 20, 30 and 40 below must neither
    // open the popup nor bind its button.
    EXPECT_EQ(Prefs::GetInt("lastRate", 0), -1);
    EXPECT_EQ(
        Device::OpenedUrls(),
        std::vector<std::string>{"https://apps.example.test/store/apps/details?id=com.ninelines.slots"});
    EXPECT_EQ(Triggers(rate).back(), "Close");

    // Both are emptied so that the checks after the loop see only what the later levels add.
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
    // The id is percent-encoded before it joins the prefix, so the space, "&" and "=" cannot add
    // parameters of their own to the address.
    Device::SetApplicationId("odd id&x=1");
    EXPECT_EQ(Experience::StorePageUrl(), "https://apps.example.test/store/apps/details?id=odd%20id%26x%3D1");

    Experience::StorePageUrlPrefix.clear();
    EXPECT_EQ(Experience::StorePageUrl(), "");
    Load();
    RaiseTo(10);
    // Without a prefix there is no page to open, yet the press still counts as an answer and
    // stores -1.
    ASSERT_TRUE(rateButton->Click());
    EXPECT_TRUE(Device::OpenedUrls().empty());
    EXPECT_EQ(Prefs::GetInt("lastRate", 0), -1);
}

TEST_F(ExperienceTest, StoredTextsAreWholeAndOlderFractionsStillRead) {
    Load();
    exp->GainExp(12);
    EXPECT_EQ(Prefs::GetString("playerEXP", ""), "12");
    EXPECT_EQ(Prefs::GetString("playerCurEXP", ""), "12");
    // The total becomes 12 + 57,500 = 57,512; the level takes its 57,500 and leaves the 12 on the
    // bar.
    exp->GainExp(kNeed1);
    EXPECT_EQ(Prefs::GetString("playerEXP", ""), "57512");
    EXPECT_EQ(Prefs::GetString("playerCurEXP", ""), "12");
    EXPECT_EQ(Prefs::GetInt("playerLevel", 0), 2);

    struct Case {
        const char* text;
        int64_t value;
    };
    // Fractions are cut toward zero, so -12.5 gives -12. Exponents are understood, values beyond
    // 64 bits stop at the nearest limit, and text that is no number gives 0.
    for (Case c : {Case{"12.5", 12}, Case{"2648501.0000372529", 2648501}, Case{"4500.00006705523", 4500},
                   Case{"1E+3", 1000}, Case{"-12.5", -12}, Case{"9223372036854775807", INT64_MAX},
                   Case{"1e19", INT64_MAX}, Case{"-1e19", INT64_MIN}, Case{"abc", 0}, Case{"0", 0}}) {
        EXPECT_EQ(Experience::ReadWhole(c.text), c.value) << c.text;
    }
}

TEST_F(ExperienceTest, ProgressSurvivesARestartThroughTheStoreFile) {
    char pattern[] = "/tmp/nl-exp-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    ASSERT_TRUE(Prefs::Open(dir + "/prefs.sqlite3"));
    Load();
    // 62,000 points fill level 1 and leave 4,500, so the level, the total and the bar each have a
    // value of their own to read back.
    exp->GainExp(kNeed1 + 4500);
    Prefs::Close();

    ASSERT_TRUE(Prefs::Open(dir + "/prefs.sqlite3"));
    Load();
    EXPECT_EQ(exp->vLevel, 2);
    EXPECT_EQ(exp->AllExp(), 62000);
    EXPECT_EQ(exp->vCurrExp, 4500);
    Prefs::Close();
    std::filesystem::remove_all(dir);
}

TEST_F(ExperienceTest, SpinExperienceIsATenthOfTheBetInWholePointsDoubledByTheBooster) {
    struct Case {
        const char* bet;
        float timeLeft;
        int64_t exp;
    };
    // A tenth of 45,000 is 4,500, doubled to 9,000 while any booster time is left, even half a
    // second. Fractions are dropped (45,009 gives 4,500 and 9.99 gives 0), and a negative bet
    // earns nothing.
    for (Case c : {Case{"45000", 0, 4500}, Case{"45000", 120, 9000}, Case{"45000", 0.5f, 9000},
                   Case{"45000", -1, 4500}, Case{"45009", 0, 4500}, Case{"9.99", 0, 0}, Case{"-45000", 0, 0},
                   Case{"90000000", 0, 9000000}}) {
        EXPECT_EQ(Experience::SpinExperience(*Coins::Parse(c.bet), c.timeLeft), c.exp)
            << c.bet << " " << c.timeLeft;
    }
}

TEST_F(ExperienceTest, LevelUpdateRefreshesTheMachineDisplayAndPostsTheRecord) {
    Load();
    Engine* e = &engine;
    SceneObject* machine = e->ActiveScene()->CreateObject("machineDisplay");
    Text* levelName = machine->CreateChild("LevelName")->AddComponent<Text>();
    Text* levelText = machine->CreateChild("LevelProcess")->AddComponent<Text>();
    Image* levelBar = machine->CreateChild("processLevel")->AddComponent<Image>();

    // A zero gain still refreshes the display and posts the record, so this call alone can fill a
    // newly opened machine.
    exp->LevelUpdate(0, levelName, levelText, levelBar);
    EXPECT_EQ(levelName->text, "1");
    EXPECT_EQ(levelText->text, "0/57,500");
    EXPECT_EQ(levelBar->fillAmount, 0.0f);
    EXPECT_EQ(recordPosts, 1);

    exp->LevelUpdate(Experience::SpinExperience(Coins::Whole(45000)), levelName, levelText, levelBar);
    EXPECT_EQ(levelText->text, "4,500/57,500");
    EXPECT_EQ(levelBar->fillAmount, 4500.0f / 57500.0f);
    EXPECT_EQ(Prefs::GetString("playerCurEXP", ""), "4500");
    EXPECT_EQ(recordPosts, 2);

    // Any display may be missing; the gain and the post still happen.
    exp->LevelUpdate(kNeed1, nullptr, nullptr, nullptr);
    EXPECT_EQ(exp->vLevel, 2);
    EXPECT_EQ(recordPosts, 3);

    // However much comes in, the text never shows more than the level needs.
    exp->LevelUpdate(5000000, levelName, levelText, levelBar);
    EXPECT_EQ(levelName->text, "6");
    EXPECT_LT(exp->vCurrExp, exp->vExpLeft);
    EXPECT_EQ(levelText->text, Format::Grouped(exp->vCurrExp) + "/" + Format::Grouped(exp->vExpLeft));
    EXPECT_LT(levelBar->fillAmount, 1.0f);
}

TEST_F(ExperienceTest, StoredExperienceThatFillsTheLevelRisesOnAZeroUpdate) {
    // More than the 57,500 of level 1. Loading accepts it as it is; the rise comes with the next
    // update.
    Prefs::SetString("playerCurEXP", "60000");
    Load();
    exp->LevelUpdate(0, nullptr, nullptr, nullptr);
    EXPECT_EQ(exp->vLevel, 2);
    // The rise came from stored points, not from a gain, so the flash stays hidden.
    EXPECT_FALSE(gain->ActiveSelf());

    // An overfilled level left by an older version ("1,445,000/920,000" at level 4).
    Prefs::DeleteAll();
    Prefs::SetInt("playerLevel", 4);
    Prefs::SetString("playerCurEXP", "1445000.0000215");
    Load();
    exp->LevelUpdate(0, nullptr, nullptr, nullptr);
    EXPECT_EQ(exp->vLevel, 5);
    EXPECT_EQ(exp->vCurrExp, 1445000 - 920000);
}

TEST_F(ExperienceTest, GainFlashShowsForAMomentOnlyForRealGains) {
    Load();
    exp->GainExp(0);
    EXPECT_FALSE(gain->ActiveSelf());
    exp->GainExp(1);
    EXPECT_TRUE(gain->ActiveSelf());
    // Still visible after 0.7 seconds and gone after 0.9, so the flash has to end between the two.
    engine.RunFor(0.7);
    EXPECT_TRUE(gain->ActiveSelf());
    engine.RunFor(0.2);
    EXPECT_FALSE(gain->ActiveSelf());
}

TEST_F(ExperienceTest, UnlockAnnouncesTheFirstGameOfTheNewLevelWhenItsBundleIsReady) {
    auto first = Sprite::FromPicture("first", nullptr);
    auto second = Sprite::FromPicture("second", nullptr);
    // Two games share level 6 to show that only the first in list order is announced.
    UseContentList({Entry("intro", nullptr, 0), Entry("gold", first, 6), Entry("silver", second, 6)});
    Load();

    RaiseTo(7);
    EXPECT_TRUE(loaded.empty());  // no game unlocks at 7
    // Going back from 7 to 6 works because RaiseTo() sets the level itself.
    RaiseTo(6);
    ASSERT_EQ(loaded, std::vector<std::string>{"gold"});

    // A progress of 1.0 does not yet count as ready; only the report above 1 opens the popup.
    for (float progress : {0.0f, 0.5f, 1.0f}) {
        progressCallbacks[0](progress);
    }
    EXPECT_TRUE(Triggers(unlock).empty());
    EXPECT_EQ(playButton->ListenerCount(), 0u);

    progressCallbacks[0](1.1f);
    EXPECT_EQ(Triggers(unlock), std::vector<std::string>{"Open"});
    EXPECT_EQ(unlockImage->sprite, first);
    EXPECT_EQ(playButton->ListenerCount(), 1u);
    // A repeated report must not bind the button twice.
    progressCallbacks[0](1.1f);
    EXPECT_EQ(playButton->ListenerCount(), 1u);

    ASSERT_TRUE(playButton->Click());
    // The selection is the position in the content list, where "gold" comes second.
    EXPECT_EQ(manager.selectedAsset, 1);
    engine.Step();
    EXPECT_EQ(engine.ActiveScene()->Name(), "Game");

    // The manager outlives the scene: a late report finds the popup gone and does nothing.
    progressCallbacks[0](1.1f);
}

TEST_F(ExperienceTest, ExperienceWithoutPopupsStillRisesThroughEveryKindOfLevel) {
    // A game unlocks at level 10, and the tens on the way would ask for a rating, so the climb
    // passes each kind of level without its popup.
    UseContentList({Entry("gold", nullptr, 10)});
    Load(true);
    for (int level = 2; level <= 31; ++level) {
        // Each pass fills the current level exactly, so thirty gains lead from level 1 to 31.
        exp->GainExp(exp->vExpLeft);
    }
    EXPECT_EQ(exp->vLevel, 31);
    EXPECT_TRUE(loaded.empty());
    // With no popup to show the question, the tens must not be marked as asked.
    EXPECT_EQ(Prefs::GetInt("lastRate", 0), 0);
    EXPECT_TRUE(paid.empty());
}

TEST_F(ExperienceTest, NotificationsAreRecordedNotDelivered) {
    Load(true);
    exp->SendNotification({"Collect your daily 10,000 reward!", "Become a billionaire with us."});
    // One call adds one entry that holds its whole list of texts.
    ASSERT_EQ(exp->notifications.size(), 1u);
    EXPECT_EQ(exp->notifications[0][1], "Become a billionaire with us.");
}

TEST_F(ExperienceTest, InstanceIsTheLatestAndClearsWithIt) {
    Load(true);
    Experience* first = exp;
    Experience* second = engine.ActiveScene()->CreateObject("another")->AddComponent<Experience>();
    EXPECT_EQ(Experience::Instance, second);
    EXPECT_NE(first, second);
    // Loading another scene removes both components; Instance must end as null and not fall back
    // to the first one.
    engine.LoadSceneNow("Game");
    EXPECT_EQ(Experience::Instance, nullptr);
}

}  // namespace
}  // namespace nl
