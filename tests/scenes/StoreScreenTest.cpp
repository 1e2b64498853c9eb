// The coin store as a player meets it: the list with its prices, the sandbox store's dialog,
// the rewarded video, a balance of 0 and the way out of it; and the real program killed between
// a payment and its grant.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CoinsForTests.h"
#include "GameContentFixture.h"
#include "app/ProgramRun.h"
#include "model/BalanceStore.h"
#include "model/OutcomeJournal.h"
#include "platform/base/Format.h"
#include "platform/purchase/SandboxStore.h"
#include "platform/system/Prefs.h"
#include "platform/ui/Input.h"
#include "scenes/MenuScene.h"
#include "scenes/StorePanels.h"
#include "scenes/StorePrompt.h"
#include "store/GrantJournal.h"
#include "store/Purchaser.h"

namespace nl {
namespace {

class StoreScreenTest : public test::GameContentFixture {
protected:
    void SetUp() override {
        GameContentFixture::SetUp();
        Purchaser::ResetForTests();
        SandboxStore::Settings settings;
        settings.ledgerPath = dir_ / "data/sandbox-purchases.jsonl";
        settings.prices = SandboxPrices();
        sandbox = std::make_shared<SandboxStore>(settings);
        sandbox->confirm = ShowSandboxDialog;
        PurchaseService::Install(sandbox);
    }
    void TearDown() override {
        GameContentFixture::TearDown();
        PurchaseService::Install(nullptr);
        Purchaser::ResetForTests();
    }

    Text* TextAt(const std::string& path) const {
        SceneObject* o = engine->ActiveScene()->Find(path);
        return o ? o->GetComponent<Text>() : nullptr;
    }
    bool Click(const std::string& control) {
        std::string error;
        const bool ok = Input::Instance().Click(control, &error);
        EXPECT_TRUE(ok) << control << ": " << error;
        return ok;
    }
    StorePrompt* Prompt() const {
        return engine->ActiveScene()->Find("Canvas/StorePrompt")->GetComponent<StorePrompt>();
    }

    std::shared_ptr<SandboxStore> sandbox;
};

// Spent down to 0: the store opens by itself saying why, with the packs at the store's prices
// and the free coins; closed, refused spins say "NOT ENOUGH COINS" on the game screen and do
// not bring it back; bought through the dialog, the balance rises once and the reels spin again.
TEST_F(StoreScreenTest, APlayerAtZeroBuysAPackThroughTheDialogAndPlaysOn) {
    OpenGame();
    SlotMachine* m = SlotMachine::Instance;
    m->SetMoney(0_coins);
    RunSeconds(0.5);
    StorePrompt* prompt = Prompt();
    ASSERT_TRUE(prompt->IsShown());
    EXPECT_TRUE(prompt->reason->ActiveSelf());
    ASSERT_NE(TextAt("Canvas/StorePrompt/Packs/Pack0/Price"), nullptr);
    EXPECT_EQ(TextAt("Canvas/StorePrompt/Packs/Pack0/Price")->text, "$0.99");
    EXPECT_EQ(TextAt("Canvas/StorePrompt/Packs/Pack5/Price")->text, "$99.99");
    EXPECT_EQ(TextAt("Canvas/StorePrompt/Packs/Pack0/Description")->text, "1,000,000 COINS");
    EXPECT_TRUE(engine->ActiveScene()->Find("Canvas/StorePrompt/FreeCoinGift")->ActiveSelf());
    const Picture list = Shot("store_prompt_at_zero");
    // The buy buttons are green where a player looks for them.
    const test::PixelBox buy = BoxOf("Canvas/StorePrompt/Packs/Pack0/Buy");
    EXPECT_TRUE(test::AnyPixel(list, buy, [](test::Rgb c) { return c.g > 150 && c.r < 120; }));

    Click("StorePrompt/Close");
    RunSeconds(0.5);
    EXPECT_FALSE(prompt->IsShown());
    for (int i = 0; i < 3; ++i) {
        Click("Spin");
        RunSeconds(0.3);
        EXPECT_FALSE(prompt->IsShown()) << "refused spin " << i;
        EXPECT_TRUE(m->hud.messageLabel->Obj().ActiveSelf());
        EXPECT_EQ(m->hud.messageLabel->text, "NOT ENOUGH COINS");
    }
    // On its own dark plate over the reels' light cells.
    const Picture refused = Shot("store_refused_spin_message");
    EXPECT_TRUE(test::AnyPixel(refused, BoxOf("Canvas/MainGame/Message"),
                               [](test::Rgb c) { return c.r < 40 && c.g < 40 && c.b < 70; }));

    Click("Store");
    RunSeconds(0.3);
    ASSERT_TRUE(prompt->IsShown());
    Click("Pack0/Buy");
    RunSeconds(0.2);
    ASSERT_NE(engine->ActiveScene()->Find("SandboxDialog"), nullptr);
    EXPECT_EQ(TextAt("SandboxDialog/Panel/Price")->text, "<b>$0.99</b>");
    EXPECT_EQ(TextAt("SandboxDialog/Panel/Product")->text, "<b>1,000,000 COINS</b>");
    const Picture dialog = Shot("store_sandbox_dialog");
    EXPECT_TRUE(test::AnyPixel(dialog, BoxOf("SandboxDialog/Panel/Buy"),
                               [](test::Rgb c) { return c.g > 150 && c.r < 120; }));
    EXPECT_TRUE(test::AnyPixel(dialog, BoxOf("SandboxDialog/Panel/Cancel"),
                               [](test::Rgb c) { return c.r > 150 && c.g < 110; }));
    Click("SandboxDialog/Panel/Buy");
    RunSeconds(1);
    EXPECT_EQ(engine->ActiveScene()->Find("SandboxDialog"), nullptr);
    EXPECT_EQ(m->Money(), 1'000'000_coins);
    EXPECT_EQ(Prefs::GetInt("totalSpin", 0), -1);
    RunSeconds(4);
    EXPECT_EQ(m->Money(), 1'000'000_coins);
    EXPECT_EQ(m->hud.moneyLabel->text, "1,000,000");
    Click("StorePrompt/Close");
    RunSeconds(0.5);
    Click("Spin");
    EXPECT_TRUE(m->IsSpinning());
    Shot("store_after_purchase_spinning");
}

// The store's lines read where they are drawn, on the bundle's store panel (bright orange at
// its top, dark at its bottom) too: "NOT ENOUGH COINS" while the balance is short of the bet,
// gone once a purchase covers it; a declined payment in the warning colour, coins granted in
// the colour of gains.
TEST_F(StoreScreenTest, TheStoreLinesReadOnThePanelAndSayWhatHappened) {
    std::ifstream font(FontCache::kDefaultFontFile, std::ios::binary);
    const std::vector<uint8_t> fontBytes((std::istreambuf_iterator<char>(font)),
                                         std::istreambuf_iterator<char>());
    test::WriteFile(content_.Folder() + "/Android/ui",
                    test::ZipBuilder()
                        .Add("ui/coin-1.png", test::TinyPng())
                        .Add("ui/fonts/dejavusans.ttf", fontBytes)
                        .Add("ui/panels/store.png",
                             test::Png(UiSkin::Panel(560, 360, 22, UiSkin::Hex("#FF9A1A"),
                                                     UiSkin::Hex("#0A0618"), UiSkin::Hex("#FFC820"), 8)))
                        .Build());
    OpenGame();
    SlotMachine* m = SlotMachine::Instance;
    m->SetMoney(0_coins);
    RunSeconds(0.5);
    StorePrompt* prompt = Prompt();
    ASSERT_TRUE(prompt->IsShown());
    ASSERT_TRUE(prompt->reason->ActiveSelf());
    EXPECT_GE(TextContrast("Canvas/StorePrompt/Reason", "store_reason_on_panel"), 4.5);

    sandbox->SetAnswer(SandboxStore::Answer::Decline);
    Click("Pack0/Buy");
    RunSeconds(0.5);
    Text* message = TextAt("Canvas/StorePrompt/Message");
    EXPECT_EQ(message->text, "PAYMENT DECLINED");
    EXPECT_EQ(message->color, UiSkin::kWarning);
    EXPECT_GE(TextContrast("Canvas/StorePrompt/Message", "store_declined"), 4.5);
    EXPECT_TRUE(prompt->reason->ActiveSelf());

    sandbox->SetAnswer(SandboxStore::Answer::Approve);
    Click("Pack0/Buy");
    RunSeconds(1);
    ASSERT_EQ(m->Money(), 1'000'000_coins);
    EXPECT_EQ(message->text, "+1,000,000 COINS");
    EXPECT_EQ(message->color, UiSkin::kGain);
    EXPECT_TRUE(prompt->IsShown());
    EXPECT_FALSE(prompt->reason->ActiveSelf()) << "NOT ENOUGH COINS with 1,000,000 coins for a bet of 45,000";
    Shot("store_after_purchase_reason_gone");
}

// Cancel in the dialog: nothing is granted and the store says so where the player looks.
TEST_F(StoreScreenTest, CancelInTheDialogGrantsNothingAndSaysSo) {
    OpenGame();
    SlotMachine* m = SlotMachine::Instance;
    const Coins before = m->Money();
    Click("Store");
    RunSeconds(0.3);
    Click("Pack2/Buy");
    RunSeconds(0.2);
    Click("SandboxDialog/Panel/Cancel");
    RunSeconds(0.3);
    EXPECT_EQ(m->Money(), before);
    EXPECT_EQ(TextAt("Canvas/StorePrompt/Message")->text, "PURCHASE CANCELLED");
    EXPECT_TRUE(TextAt("Canvas/StorePrompt/Message")->Obj().ActiveSelf());
    Shot("store_purchase_cancelled");
}

// The rewarded video of FREE COINS: the countdown panel over the game.
TEST_F(StoreScreenTest, TheRewardedVideoCountsDownOverTheGame) {
    OpenGame();
    Click("FreeCoin");
    RunSeconds(2.5);
    ASSERT_NE(TextAt("RewardedVideo/Panel/Countdown"), nullptr);
    EXPECT_EQ(TextAt("RewardedVideo/Panel/Countdown")->text, "REWARD IN 3");
    const Picture shot = Shot("store_rewarded_video");
    EXPECT_TRUE(test::AnyPixel(shot, BoxOf("RewardedVideo/Panel/Progress"),
                               [](test::Rgb c) { return c.r > 200 && c.g > 130 && c.b < 100; }));
}

// The game's store and the lobby's offer one list: the same packs in the same order, each entry
// buying its own product, cheapest first.
TEST_F(StoreScreenTest, TheGameAndTheLobbyOfferTheSamePacks) {
    const auto listed = [this](const std::string& packs) {
        std::vector<std::string> entries;
        for (const auto& entry : engine->ActiveScene()->Find(packs)->Children()) {
            if (entry->ActiveSelf()) {
                entries.push_back(entry->name + " " + TextAt(packs + "/" + entry->name + "/Price")->text);
            }
        }
        return entries;
    };
    OpenGame();
    const std::vector<std::string> game = listed("Canvas/StorePrompt/Packs");
    const std::vector<std::string> expected = {"Pack0 $0.99", "Pack8 $2.99",  "Pack1 $4.99",  "Pack10 $7.99",
                                               "Pack2 $9.99", "Pack3 $19.99", "Pack4 $49.99", "Pack5 $99.99"};
    EXPECT_EQ(game, expected);
    Click("Store");
    RunSeconds(0.3);
    Shot("store_game_list");
    Click("StorePrompt/Close");
    RunSeconds(0.5);

    RegisterMenuScene(*engine);
    Input::Instance().KeyDown(Input::Key::Escape);
    Input::Instance().KeyUp(Input::Key::Escape);
    ASSERT_TRUE(RunUntil([this] { return engine->ActiveScene()->Name() == "Menu"; }));
    RunSeconds(0.6);
    EXPECT_EQ(listed("Canvas/StorePanel/Packs"), expected);
    Click("DailyReward/Collect");
    RunSeconds(0.5);
    Click("StoreBar/Store");
    RunSeconds(0.4);
    Shot("store_lobby_list");
}

// ---------------------------------------------------------------- the real program, killed

// The test build of the game (ninelines-killable) buys a pack and stops itself with SIGKILL at a
// phase of the grant's journal entry: inside its one commit (the store has taken the payment, the
// game has granted nothing), or right after it (granted, the store not yet told). The next start
// on the same data folder grants it once either way, and a third start grants nothing more.
TEST(StoreProgramTest, APurchaseKilledAtEachPhaseOfItsGrantIsGrantedOnceAtTheNextStart) {
    for (const char* phase : {"grant-draw", "grant-paid"}) {
        SCOPED_TRACE(phase);
        test::TempDir dir;
        const std::string content = dir / "content";
        test::WriteSampleContent(content);
        auto with = [&](bool killable, std::vector<std::string> extra) {
            std::vector<std::string> a = {
                std::string(NINELINES_TEST_BINARY_DIR) + (killable ? "/ninelines-killable" : "/ninelines"),
                "--headless",
                "--purchases",
                "approve",
                "--content-dir",
                content,
                "--data-dir",
                dir / "data",
                "--cache-dir",
                dir / "cache"};
            a.insert(a.end(), extra.begin(), extra.end());
            return a;
        };
        const std::string ledger = dir / "data/sandbox-purchases.jsonl";

        std::string why;
        ASSERT_TRUE(test::RunUntilKilledAt(
            with(true, {"--run-for", "60", "--click", "Store@4", "--click", "Pack0/Buy@5"}), phase, 1,
            dir.Path(), &why))
            << why;
        EXPECT_NE(test::ReadAll(ledger).find("\"state\":\"paid\""), std::string::npos);
        EXPECT_EQ(test::ReadAll(ledger).find("acknowledged"), std::string::npos) << "killed too late";
        ASSERT_TRUE(Prefs::Open(dir / "data/prefs.sqlite3"));
        const bool granted = std::string(phase) == "grant-paid";
        EXPECT_EQ(BalanceStore::Stored(), granted ? 11'000'000_coins : 10'000'000_coins);
        Prefs::Close();

        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(test::WaitProgram(test::StartProgram(with(false, {"--run-for", "4"}),
                                                           dir / "stdout.txt", dir / "stderr.txt"),
                                        60),
                      0)
                << test::ReadAll(dir / "stderr.txt");
            ASSERT_TRUE(Prefs::Open(dir / "data/prefs.sqlite3"));
            EXPECT_EQ(BalanceStore::Stored(), 11'000'000_coins) << "run " << run;
            EXPECT_EQ(Prefs::GetInt("totalSpin", 0), -1);
            EXPECT_FALSE(GrantJournal::HasIntent());
            int grants = 0;
            for (const OutcomeJournal::Settled& s : OutcomeJournal::History()) {
                grants += s.kind == GrantJournal::kKind ? 1 : 0;
            }
            EXPECT_EQ(grants, 1);
            Prefs::Close();
            EXPECT_NE(test::ReadAll(ledger).find("\"state\":\"acknowledged\""), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace nl
