#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SymbolFixture.h"
#include "content/AssetBundleController.h"
#include "content/BundleFixture.h"
#include "content/PayTable.h"
#include "engine/ReelColumn.h"
#include "engine/SlotMachine.h"
#include "engine/Tile.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/net/WebClient.h"
#include "platform/system/Prefs.h"
#include "platform/ui/Animator.h"
#include "scenes/GameScene.h"

namespace nl::test {

// The symbols of the test game in data-file order; the indices match Sym (a1..a6, wild,
// scatter, bonus, other).
inline const char* kTestData = "a1\na2\na3\na4\na5\na6\nWILD\nSCATTER\nBONUS\nOTHER\n";

// A game scene built by the real set-up from a small generated bundle, on the virtual clock at
// 60 frames a second, with every random draw from a script (unscripted draws are seeded).
class GameFixture : public testing::Test {
protected:
    void SetUp() override {
        Prefs::DeleteAll();
        Audio::ClearRecentOneShots();
        bundle = MakeBundle().Open();
        NewEngine();
    }

    // A new engine with the game scenes and a content manager serving the bundle, on an
    // inactive object that survives scene changes (it never starts a check of its own).
    void NewEngine() {
        engine.reset();
        engine = std::make_unique<Engine>();
        SceneObject* holder = engine->PersistentScene()->CreateObject("Content");
        holder->SetActive(false);
        content = holder->AddComponent<AssetBundleController>();
        content->bundle = bundle;
        RegisterGameScenes(*engine);
    }

    void TearDown() override { engine.reset(); }

    virtual GameBundleBuilder MakeBundle() {
        GameBundleBuilder b;
        b.Avatars({"a1", "a2", "a3", "a4", "a5", "a6"});
        // Outside "avatar/", so the special symbols are not tall and rest where they land.
        for (const char* special : {"wild", "scatter", "bonus", "other"}) {
            b.Picture(std::string(special) + ".png");
        }
        b.Picture("background/background1.png");
        b.Data(kTestData);
        return b;
    }

    // Loads "Game" and runs the first frame (the first-active steps build the grid).
    void Start() {
        ASSERT_TRUE(engine->LoadSceneNow("Game"));
        engine->Step(1);
        machine = SlotMachine::Instance;
        ASSERT_NE(machine, nullptr);
        // The spins draw from the script too, unless a test plays them from their seeded streams.
        if (scriptSpins) {
            machine->spinDraws = &draws.random;
        }
        ASSERT_EQ(machine->columns.size(), 5u);
        // The scene's sources get their clips from the interface bundle; these last long enough.
        for (AudioSource* s :
             {machine->hud.spinSound.Get(), machine->hud.stopSound.Get(), machine->hud.cashSound.Get(),
              machine->hud.clickSound.Get(), machine->hud.anticipationSound.Get()}) {
            s->clip = AudioClip::Silent(s->GetObject()->name, 30);
        }
    }

    Tile* Cell(int c, int r) const { return ReelGrid::Cell(machine->columns, 0, 2, c, r); }

    // Takes the scene's bonus game of this kind away from the machine, as in a game without one.
    void WithoutBonusGame(SymbolKind kind) {
        for (SettingBonus& entry : machine->payTable->settingBonus) {
            if (entry.tyleStyle == kind) {
                entry.bonusObj = {};
            }
        }
    }

    // For tests with a real server: steps frames, sleeping a little since the server answers in
    // real time, until `done`; false after 10 s.
    template <class F>
    bool Await(F done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            engine->Step(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // window[c][r]
    void SetWindow(const std::array<std::array<int, 3>, 5>& window) {
        for (int c = 0; c < 5; ++c) {
            for (int r = 0; r < 3; ++r) {
                Cell(c, r)->SetTileType(window[static_cast<size_t>(c)][static_cast<size_t>(r)]);
            }
        }
    }

    // A window in which no payline pays, no scatter, bonus or booster shows.
    static std::array<std::array<int, 3>, 5> Quiet() {
        return {{{A1, A1, A1}, {A2, A2, A2}, {A3, A3, A3}, {A4, A4, A4}, {A5, A5, A5}}};
    }

    void Run(double seconds) { engine->RunFor(seconds); }

    static std::string Shown(const Ref<Text>& label) { return label ? label->PlainText() : "(none)"; }
    static std::vector<std::string> Triggers(SceneObject* o) {
        Animator* a = o ? o->GetComponent<Animator>() : nullptr;
        return a ? a->triggers : std::vector<std::string>{};
    }
    static bool Received(SceneObject* o, const std::string& trigger) {
        for (const std::string& t : Triggers(o)) {
            if (t == trigger) {
                return true;
            }
        }
        return false;
    }

    // Restarts the game on the same store: the scene goes as when the program ends, and a new
    // engine builds it again.
    void Restart() {
        NewEngine();
        Start();
    }

    ScriptedDraws draws;
    bool scriptSpins = true;
    std::unique_ptr<Engine> engine;
    ContentBundlePtr bundle;
    AssetBundleController* content = nullptr;  // on an object of the engine's persistent scene
    SlotMachine* machine = nullptr;
};

}  // namespace nl::test
