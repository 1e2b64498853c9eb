// The golden eggs, the reward wheel and the coin wheel against the real store, on the virtual
// clock with scripted draws: what each pays, and that it pays once across double taps and
// restarts in the middle of a spin or a broken egg.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "CoinsForTests.h"
#include "bonus/CoinWheel.h"
#include "bonus/DotForSound.h"
#include "bonus/GoldenEggs.h"
#include "bonus/WheelController.h"
#include "bonus/WheelPart.h"
#include "content/BundleFixture.h"
#include "platform/base/Picture.h"
#include "platform/base/Random.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/system/Prefs.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "progress/MenuManager.h"

namespace nl {
namespace {

SpritePtr Picture1(const std::string& name) {
    return Sprite::FromPicture(name, std::make_shared<const Picture>(Picture(1, 1)));
}

class GiftWheelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Prefs::Open(dir / "prefs.sqlite3"));
        Random::SetSource(&random);
    }
    void TearDown() override {
        engine.reset();
        Prefs::Close();
        Random::SetSource(nullptr);
    }

    // A lobby with the balance and whatever `build` adds.
    void Open(std::function<void(Scene&)> build) {
        engine.reset();
        engine = std::make_unique<Engine>();
        engine->RegisterScene("Menu", [this, build](Scene& s) {
            menu = s.CreateObject("MenuManager")->AddComponent<MenuManager>();
            build(s);
        });
        ASSERT_TRUE(engine->LoadSceneNow("Menu"));
        engine->Step(2);
    }
    // The game ended (every write is committed, nothing else is done) and started again.
    void Kill() {
        engine.reset();
        Prefs::Close();
        ASSERT_TRUE(Prefs::Open(dir / "prefs.sqlite3"));
    }

    void BuildEggs(Scene& s) {
        SceneObject* holder = s.CreateObject("GoldEgg");
        eggs = holder->AddComponent<GoldenEggs>();
        eggs->backdrop = holder->AddComponent<Image>();
        SceneObject* panel = holder->CreateChild("Panel");
        eggs->panel = panel->AddComponent<Animator>();
        SceneObject* egg = panel->CreateChild("Egg");
        eggs->egg = egg->AddComponent<Image>();
        eggs->animEGG = egg->AddComponent<Animator>();
        egg->AddComponent<Button>()->AddListener([this] { eggs->EggClick(); });
        SceneObject* prize = egg->CreateChild("Prize");
        prize->AddComponent<Text>();
        prize->AddComponent<Animator>();
        SceneObject* badge = panel->CreateChild("Badge");
        eggs->textCount = badge->CreateChild("Count")->AddComponent<Text>();
        for (int i = 0; i < 4; ++i) {
            eggs->sprites.push_back(Picture1("egg" + std::to_string(i)));
        }
    }

    void BuildWheel(Scene& s) {
        SceneObject* panel = s.CreateObject("Wheel");
        panel->SetActive(false);
        wheel = s.CreateObject("WheelController")->AddComponent<WheelController>();
        wheel->animator = panel->AddComponent<Animator>();
        wheel->animator->AddState("Open-Step1", [](SceneObject& o) { o.SetActive(true); });
        wheel->wheelObj = s.CreateObject("Disc");
        wheel->spinBut = s.CreateObject("Spin")->AddComponent<Button>();
        wheel->spinBut->interactable = false;
        wheel->spinBut->AddListener([this] { wheel->Wheel(); });
        wheel->wheelRewards = {{"100K", 100'000}, {"600K", 600'000}, {"2M", 2'000'000}};
        wheel->payReward = [this](Coins v) { menu->PlusMoney(v); };
    }

    void BuildCoinWheel(Scene& s, std::vector<int> prizes) {
        SceneObject* o = s.CreateObject("CoinWheel");
        coinWheel = o->AddComponent<CoinWheel>();
        coinWheel->prizes = std::move(prizes);
        coinWheel->duration = 2;
        coinWheel->spinButton = s.CreateObject("SpinCoins")->AddComponent<Button>();
        coinWheel->coinsText = s.CreateObject("Coins")->AddComponent<Text>();
        coinWheel->selectedText = s.CreateObject("Selected")->AddComponent<Text>();
        SceneObject* disc = o->CreateChild("Disc");
        coinWheel->wheelToRotate = disc;
        coinWheel->wheelPartsParent = disc;
        auto part = [](SceneObject& p) {
            p.AddComponent<WheelPart>()->valueText = p.CreateChild("Value")->AddComponent<Text>();
        };
        SceneObject* first = disc->CreateChild("Part");
        part(*first);
        coinWheel->wheelPart = first;
        coinWheel->wheelPartRecipe = Template("Part", part);
        for (size_t i = 0; i < coinWheel->prizes.size(); ++i) {
            disc->CreateChild("Pin")->AddComponent<DotForSound>();
        }
        SceneObject* lights = o->CreateChild("Lights");
        for (int i = 0; i < 14; ++i) {
            lights->CreateChild("Light")->AddComponent<Image>();
        }
        coinWheel->lightsParent = lights;
        coinWheel->illuminatiDots = {Picture1("off"), Picture1("on")};
    }

    test::TempDir dir;
    ScriptedRandom random;
    std::unique_ptr<Engine> engine;
    MenuManager* menu = nullptr;
    GoldenEggs* eggs = nullptr;
    WheelController* wheel = nullptr;
    CoinWheel* coinWheel = nullptr;
};

// --- golden eggs

TEST_F(GiftWheelsTest, ThreeEggsCountDownPayEachPrizeAndClose) {
    Open([this](Scene& s) { BuildEggs(s); });
    eggs->OpenEGG(3);
    EXPECT_EQ(eggs->textCount->text, "3");
    EXPECT_TRUE(eggs->backdrop->IsEnabled());
    const Coins start = menu->Money();
    Coins paid;
    for (int e = 0; e < 3; ++e) {
        SCOPED_TRACE(e);
        eggs->StartEGG();
        eggs->StartEGG();  // one already runs: nothing
        EXPECT_EQ(eggs->textCount->text, std::to_string(2 - e));
        EXPECT_EQ(eggs->textCount->Obj().Parent()->ActiveSelf(), e < 2);
        // Stage 0 → 1 and 2 in one tap (v above 0.5), then the breaking tap.
        random.PushFloats({0.9f, 0.3f, 0.6f});
        random.PushInts({50 + 100 * e});
        EXPECT_TRUE(eggs->egg->Obj().GetComponent<Button>()->Click());
        eggs->EggClick();  // during the delay: nothing
        engine->RunFor(1.2);
        EXPECT_EQ(eggs->currentSP, 2);
        eggs->EggClick();
        EXPECT_EQ(eggs->currentSP, 3);
        EXPECT_EQ(eggs->Prize(), (50 + 100 * e) * 1'000'000);
        eggs->EggClick();  // broken: nothing
        engine->RunFor(2.1);
        paid += Coins::Whole((50 + 100 * e) * 1'000'000);
        EXPECT_EQ(menu->Money(), start + paid);
    }
    EXPECT_EQ(eggs->panel->LastTrigger(), "Close");
    engine->RunFor(1.1);
    EXPECT_FALSE(eggs->backdrop->IsEnabled());
    EXPECT_EQ(GoldenEggs::StoredEggs(), 0);
}

TEST_F(GiftWheelsTest, EggsAreKeptAddedToAndABrokenEggPaysOnceAfterARestart) {
    GoldenEggs::AddEggs(2);  // the store grants them with no lobby open
    Open([this](Scene& s) { BuildEggs(s); });
    EXPECT_EQ(eggs->eggCount, 2);  // the panel opened again at the lobby's start
    EXPECT_EQ(eggs->panel->LastTrigger(), "Open");
    eggs->OpenEGG(1);  // a second opening adds
    EXPECT_EQ(eggs->textCount->text, "3");
    eggs->StartEGG();
    random.PushFloats({0.2f, 0.3f});  // one stage per tap
    eggs->EggClick();
    engine->RunFor(0.6);
    random.PushFloats({0.2f, 0.3f});
    eggs->EggClick();
    engine->RunFor(0.6);
    random.PushInts({123});
    eggs->EggClick();  // breaks: 123 million, kept before it shows
    const Coins before = menu->Money();
    engine->RunFor(1.0);
    Kill();  // in the middle of the two seconds

    random.PushInts({299});  // a redraw would take this
    Open([this](Scene& s) { BuildEggs(s); });
    EXPECT_EQ(eggs->Prize(), 123'000'000);
    engine->RunFor(2.1);
    EXPECT_EQ(menu->Money(), before + 123'000'000_coins);
    EXPECT_EQ(GoldenEggs::StoredEggs(), 2);
    Kill();
    Open([this](Scene& s) { BuildEggs(s); });
    engine->RunFor(3);
    EXPECT_EQ(menu->Money(), before + 123'000'000_coins);
    EXPECT_EQ(eggs->eggCount, 2);
}

// An egg an older version broke and kept with the count ("2 77": two eggs, the one broken paying
// 77 million) shows broken, pays once, and leaves the other.
TEST_F(GiftWheelsTest, AnEggBrokenByAnOlderVersionPaysOnce) {
    Prefs::SetString(GoldenEggs::kEggsKey, "2 77");
    Open([this](Scene& s) { BuildEggs(s); });
    const Coins before = menu->Money();
    EXPECT_EQ(eggs->Prize(), 77'000'000);
    engine->RunFor(2.1);
    EXPECT_EQ(menu->Money(), before + 77'000'000_coins);
    EXPECT_EQ(Prefs::GetString(GoldenEggs::kEggsKey), "1");
    Kill();
    Open([this](Scene& s) { BuildEggs(s); });
    engine->RunFor(3);
    EXPECT_EQ(menu->Money(), before + 77'000'000_coins);
    EXPECT_EQ(eggs->eggCount, 1);
}

TEST_F(GiftWheelsTest, ASetUpWithFewerOrMoreStagesNeverStepsPastTheLastPicture) {
    for (size_t stages : {size_t{2}, size_t{6}}) {
        SCOPED_TRACE(stages);
        Prefs::DeleteAll();
        Open([this](Scene& s) { BuildEggs(s); });
        eggs->sprites.resize(stages, Picture1("extra"));
        eggs->OpenEGG(1);
        eggs->StartEGG();
        int taps = 0;
        while (eggs->Prize() == 0 && taps < 20) {
            random.PushFloats({0.9f, 0.3f, 0.6f});
            eggs->EggClick();
            ++taps;
            engine->RunFor(1.3);
            EXPECT_LE(eggs->currentSP, static_cast<int>(stages) - 1);
        }
        EXPECT_GT(eggs->Prize(), 0);
    }
}

// --- reward wheel

TEST_F(GiftWheelsTest, TheWheelDrawsAgainstLargeRewardsAndTheRedrawAlwaysEnds) {
    const std::vector<WheelReward> rewards = {{"a", 100'000}, {"b", 600'000}, {"c", 2'000'000}};
    struct Case {
        float v;
        std::vector<int> ints;
        int expected;
    };
    const Case cases[] = {
        {0.05f, {2}, 2},    // the first 5 %: whatever comes up
        {0.2f, {2, 1}, 1},  // up to 1,000,000
        {0.2f, {2, 0}, 0},
        {0.5f, {1, 2, 0}, 0},  // up to 500,000
    };
    for (const Case& c : cases) {
        random.PushInts(c.ints);
        random.PushFloat(c.v);
        EXPECT_EQ(WheelController::DrawReward(rewards), c.expected);
    }
    // Nothing within reach: the smallest, at once.
    random.PushInts({0});
    random.PushFloat(0.9f);
    EXPECT_EQ(WheelController::DrawReward({{"x", 900'000}, {"y", 700'000}}), 1);
}

TEST_F(GiftWheelsTest, OneOpeningIsOneSpinPaidOnceEvenAcrossARestartMidSpin) {
    Open([this](Scene& s) { BuildWheel(s); });
    EXPECT_FALSE(wheel->spinBut->interactable);
    wheel->Wheel();  // not opened: nothing
    EXPECT_EQ(wheel->Drawn(), std::nullopt);
    wheel->OpenWheel(1);
    EXPECT_TRUE(wheel->spinBut->interactable);
    EXPECT_EQ(wheel->animator->LastTrigger(), "Open-Step1");
    const Coins before = menu->Money();
    random.PushInts({0, 5});                // the reward, then the turns
    random.PushFloats({0.9f, 0.0f, 3.0f});  // the weighting, the angle's offset, the time
    wheel->spinBut->Click();
    wheel->spinBut->Click();  // a double tap
    EXPECT_FALSE(wheel->spinBut->interactable);
    EXPECT_EQ(wheel->Drawn(), 0);  // committed before the wheel turns
    engine->RunFor(1.5);
    EXPECT_EQ(menu->Money(), before);
    Kill();

    // Unscripted draws from here: a redraw could land anywhere.
    Open([this](Scene& s) { BuildWheel(s); });
    EXPECT_TRUE(wheel->Spinning());  // the same spin turns again
    engine->RunFor(5.5);
    EXPECT_EQ(menu->Money(), before + 100'000_coins);
    EXPECT_EQ(std::fmod(wheel->wheelObj->localEulerAngles.z + 720, 360.0f) < 10.5f ||
                  std::fmod(wheel->wheelObj->localEulerAngles.z + 720, 360.0f) > 349.5f,
              true);  // segment 0 under the pointer
    engine->RunFor(2.5);
    EXPECT_EQ(wheel->animator->LastTrigger(), "Hide");
    EXPECT_FALSE(wheel->spinBut->interactable);  // closing does not give another spin
    wheel->Wheel();
    engine->RunFor(6);
    EXPECT_EQ(menu->Money(), before + 100'000_coins);
    Kill();
    Open([this](Scene& s) { BuildWheel(s); });
    engine->RunFor(6);
    EXPECT_EQ(menu->Money(), before + 100'000_coins);
    EXPECT_EQ(wheel->SpinsGranted(), 0);
}

// A spin an older version drew ("1 0 100000": one more spin granted, segment 0 drawn) turns
// again and pays once, leaving the granted spin.
TEST_F(GiftWheelsTest, ASpinDrawnByAnOlderVersionTurnsAndPaysOnce) {
    Prefs::SetString(WheelController::kStateKey, "1 0 100000");
    Open([this](Scene& s) { BuildWheel(s); });
    const Coins before = menu->Money();
    EXPECT_TRUE(wheel->Spinning());
    EXPECT_EQ(wheel->Drawn(), 0);
    engine->RunFor(5.5);
    EXPECT_EQ(menu->Money(), before + 100'000_coins);
    EXPECT_EQ(Prefs::GetString(WheelController::kStateKey), "1 -1 0");
    Kill();
    Open([this](Scene& s) { BuildWheel(s); });
    engine->RunFor(6);
    EXPECT_EQ(menu->Money(), before + 100'000_coins);
    EXPECT_EQ(wheel->SpinsGranted(), 1);
}

// --- coin wheel

TEST_F(GiftWheelsTest, TheCoinWheelChargesPaysTheSegmentUnderThePointerAndKeepsItsCounter) {
    Prefs::SetInt(CoinWheel::COINS_COUNT, 300);
    Open([this](Scene& s) { BuildCoinWheel(s, {0, 500, 0, 0, 0, 0, 0, 0, 0, 0}); });
    EXPECT_EQ(coinWheel->AnglePerReward(), 36);
    EXPECT_EQ(coinWheel->Lights().size(), 14u);
    EXPECT_EQ(coinWheel->Lights()[7]->Obj().localEulerAngles.z, -17.0f * 14);  // after the gap
    random.PushInts({1});  // segment 1 of ten: drawn from the real count
    coinWheel->spinButton->Click();
    EXPECT_EQ(coinWheel->Coins(), 0);
    EXPECT_EQ(Prefs::GetInt(CoinWheel::COINS_COUNT, -1), 0);  // kept at once, no pause needed
    coinWheel->onClickSpinNow();                              // spinning: nothing
    engine->RunFor(1.0);
    EXPECT_FALSE(coinWheel->selectedText->text.empty());  // the segment under the pointer shows
    engine->RunFor(1.5);
    EXPECT_EQ(coinWheel->SegmentAt(coinWheel->wheelToRotate->localEulerAngles.z), 1);
    EXPECT_EQ(coinWheel->Coins(), 500);
    EXPECT_EQ(Prefs::GetInt(CoinWheel::COINS_COUNT, -1), 500);
    EXPECT_TRUE(coinWheel->spinButton->interactable);  // checked with the prize counted
    EXPECT_EQ(coinWheel->selectedText->text, "");
    engine->RunFor(2);
    EXPECT_EQ(coinWheel->coinsText->text, "500");
}

TEST_F(GiftWheelsTest, ACoinWheelSpinEndedMidwayIsPaidOnceAfterARestartAndPoorPlayersCannotSpin) {
    Prefs::SetInt(CoinWheel::COINS_COUNT, 1000);
    auto build = [this](Scene& s) { BuildCoinWheel(s, {100, 200, 300, 400, 500, 600, 700, 800}); };
    Open(build);
    random.PushInts({6});
    coinWheel->onClickSpinNow();
    engine->RunFor(1.0);
    Kill();
    Open(build);  // the spin kept: not drawn again
    EXPECT_EQ(coinWheel->Coins(), 700);
    engine->RunFor(2.5);
    EXPECT_EQ(coinWheel->Coins(), 1400);
    Kill();
    Open(build);
    engine->RunFor(2.5);
    EXPECT_EQ(coinWheel->Coins(), 1400);

    Prefs::SetInt(CoinWheel::COINS_COUNT, 299);
    Kill();
    Open(build);
    coinWheel->onClickSpinNow();
    EXPECT_FALSE(coinWheel->Spinning());
    EXPECT_EQ(coinWheel->Coins(), 299);
}

}  // namespace
}  // namespace nl
