#include "scenes/BonusPanels.h"

#include <string>
#include <vector>

#include "bonus/BonusController.h"
#include "bonus/FairyController.h"
#include "bonus/ItemPoker.h"
#include "bonus/PokerController.h"
#include "content/AssetBundleController.h"
#include "content/PayTable.h"
#include "effects/GifImage.h"
#include "engine/SlotMachine.h"
#include "model/TyleStyle.h"
#include "platform/core/Bind.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Tween.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"
#include "scenes/UiSkin.h"

namespace nl {

namespace {

const Color kGold = UiSkin::Hex("#FFD34D");
const Color kCaption = UiSkin::Hex("#C9BFFF");
const Color kWhite{1, 1, 1, 1};

// Where the bonus panels sit on the canvas: over the reel window.
constexpr Vector2 kPanelCentre{0, 18};
constexpr int kChests = 8;

// ---------------------------------------------------------------- building blocks

SceneObject* Node(SceneObject* parent, const char* name, Vector2 position, Vector2 size = {}) {
    SceneObject* o = parent->CreateChild(name);
    o->localPosition = {position.x, position.y, 0};
    if (size.x > 0 && size.y > 0) {
        o->AddComponent<UiRect>()->size = size;
    }
    return o;
}

Image* Picture(SceneObject* o, SpritePtr sprite, Color color = {1, 1, 1, 1}) {
    Image* image = o->AddComponent<Image>();
    image->sprite = std::move(sprite);
    image->color = color;
    image->preserveAspect = true;
    return image;
}

Text* Caption(SceneObject* parent, const char* name, Vector2 position, Vector2 size, const std::string& text,
              int fontSize, Color color) {
    Text* t = Node(parent, name, position, size)->AddComponent<Text>();
    t->text = text;
    t->fontSize = fontSize;
    t->color = color;
    return t;
}

Button* MakeButton(SceneObject* parent, const char* name, Vector2 position, Vector2 size, SpritePtr face,
                   const std::string& caption, int fontSize) {
    SceneObject* o = Node(parent, name, position, size);
    Picture(o, std::move(face))->preserveAspect = false;
    Button* b = o->AddComponent<Button>();
    if (!caption.empty()) {
        Caption(o, "Text", {0, 0}, size, "<b>" + caption + "</b>", fontSize, kWhite);
    }
    return b;
}

// A picture of the interface bundle ("ui/<name>.png"), or `drawn` when the bundle lacks it.
SpritePtr UiPicture(const std::string& name, SpritePtr drawn) {
    const AssetBundleController* content = AssetBundleController::Instance;
    if (ContentBundle* ui = content ? content->bundleUI.get() : nullptr) {
        if (SpritePtr sprite = ui->LoadSprite("ui/" + name + ".png")) {
            return sprite;
        }
    }
    return drawn;
}

// A sound of the interface bundle ("ui/sounds/<name>.wav"); none without it.
AudioClipPtr UiClip(const std::string& name) {
    const AssetBundleController* content = AssetBundleController::Instance;
    ContentBundle* ui = content ? content->bundleUI.get() : nullptr;
    return ui ? ui->LoadSound("ui/sounds/" + name + ".wav") : nullptr;
}

SpritePtr PanelFace(Vector2 size, const char* top, const char* bottom) {
    return UiSkin::Panel(static_cast<int>(size.x), static_cast<int>(size.y), 18, UiSkin::Hex(top),
                         UiSkin::Hex(bottom), UiSkin::Hex("#F2C14E"), 3);
}

void BindEntry(PayTable& pays, TyleStyle kind, SceneObject* object) {
    for (SettingBonus& entry : pays.settingBonus) {
        if (entry.tyleStyle == kind) {
            entry.bonusObj = object;
            return;
        }
    }
}

// ---------------------------------------------------------------- pick bonus

// One chest: its picture (child 0), the prize it reveals (child 1) and, under child 2, the
// animator whose "Open" and "Close" show the chest open or closed.
void BuildChest(SceneObject* chest, const SpritePtr& closed, const SpritePtr& open) {
    Image* look = Picture(Node(chest, "Chest", {0, -12}, {112, 112}), closed);
    SceneObject* prize = Node(chest, "Prize", {0, 30}, {72, 72});
    Picture(prize, nullptr);
    prize->localScale = {0, 0, 0};
    SceneObject* lid = Node(Node(chest, "Box", {0, 0}), "Lid", {0, 0});
    Animator* animator = lid->AddComponent<Animator>();
    Ref<Image> image(look);
    animator->AddState("Open", [image, open](SceneObject&) {
        if (Image* i = image.Get()) {
            i->sprite = open;
        }
    });
    animator->AddState("Close", [image, closed](SceneObject&) {
        if (Image* i = image.Get()) {
            i->sprite = closed;
        }
    });
    chest->AddComponent<Button>();
}

void BuildPickBonus(SceneObject& canvas, SlotMachine& machine, PayTable& pays) {
    const Vector2 size{720, 400};
    SceneObject* panel = Node(&canvas, "PickBonus", kPanelCentre, size);
    const SpritePtr art = UiPicture("panels/pickbonus", nullptr);
    Picture(panel, art ? art : PanelFace(size, "#3A1C6E", "#140832"))->preserveAspect = false;
    panel->AddComponent<Animator>();
    panel->SetActive(false);
    BonusController* game = panel->AddComponent<BonusController>();

    if (!art) {
        // The bundle's panel carries its own title.
        Caption(panel, "Title", {0, 165}, {600, 40}, "<b>PICK A CHEST</b>", 28, kGold);
    }
    Caption(panel, "Hint", {0, 135}, {600, 22}, "OPEN FIVE. THREE ALIKE WIN 10 x OR 25 x THE TOTAL BET", 14,
            kWhite);
    Caption(panel, "PicksCaption", {270, 165}, {120, 16}, "PICKS LEFT", 12, kCaption);
    game->counter = Caption(panel, "PicksLeft", {270, 140}, {120, 30}, "5", 26, kWhite);

    const SpritePtr closed =
        UiPicture("pickbonus/chest-closed", UiSkin::ButtonFace(180, 180, UiSkin::Hex("#B5651D")));
    const SpritePtr open =
        UiPicture("pickbonus/chest-open", UiSkin::ButtonFace(180, 180, UiSkin::Hex("#5A2E0E")));
    for (int i = 0; i < kChests; ++i) {
        const float x = -240.0f + 160.0f * static_cast<float>(i % 4);
        const float y = i < 4 ? 40.0f : -100.0f;
        SceneObject* chest = Node(panel, ("Chest" + std::to_string(i + 1)).c_str(), {x, y}, {130, 130});
        BuildChest(chest, closed, open);
        game->itemBonus.emplace_back(chest);
    }
    game->bonus = {UiPicture("pickbonus/prize-minor", UiSkin::ButtonFace(120, 120, UiSkin::Hex("#4DE3FF"))),
                   UiPicture("pickbonus/prize-major", UiSkin::ButtonFace(120, 120, UiSkin::Hex("#FF5A7A"))),
                   UiSkin::ButtonFace(120, 120, kGold)};
    game->clipTreasure = {UiClip("chest-open"), UiClip("chest-empty"), UiClip("bonus-win")};

    // The reward panel, over the chests.
    const Vector2 rewardSize{420, 260};
    SceneObject* rewardPanel = Node(panel, "Reward", {0, -10}, rewardSize);
    Picture(rewardPanel, PanelFace(rewardSize, "#5A2A8A", "#22104A"))->preserveAspect = false;
    game->animator = rewardPanel->AddComponent<Animator>();
    rewardPanel->SetActive(false);
    Caption(rewardPanel, "Title", {0, 95}, {380, 40}, "<b>YOU WIN</b>", 32, kGold);
    SceneObject* symbol = Node(rewardPanel, "Symbol", {0, 35}, {80, 80});
    game->jackpot = Picture(symbol, nullptr);
    game->reward = Caption(rewardPanel, "Amount", {0, -30}, {380, 50}, "0", 40, kWhite);
    game->butCollect = MakeButton(
        rewardPanel, "CollectPrize", {0, -92}, {180, 56},
        UiPicture("buttons/collect", UiSkin::ButtonFace(360, 112, UiSkin::Hex("#2EBD59"))), "COLLECT", 20);

    BindEntry(pays, TyleStyle::Bonus, panel);
    machine.openPickBonus = [] {
        if (BonusController* b = BonusController::Instance) {
            b->UpdateData(0);
        }
    };
}

// ---------------------------------------------------------------- card table

void BuildCard(SceneObject& card) {
    card.AddComponent<UiRect>()->size = {100, 140};
    ItemPoker* item = card.AddComponent<ItemPoker>();
    item->image = Picture(&card, nullptr);
}

void BuildCardTable(SceneObject& canvas, SlotMachine& machine, PayTable& pays) {
    // Inside the machine's risk backdrop, so the backdrop shows and hides with it and the table
    // draws over it.
    SceneObject* backdrop = machine.riskBackground.Get();
    if (!backdrop) {
        backdrop = Node(&canvas, "RiskBackground", {0, 0}, {800, 480});
        backdrop->SetActive(false);
        machine.riskBackground = backdrop;
    }
    const Vector2 size{760, 420};
    SceneObject* table = Node(backdrop, "CardTable", {0, 10}, size);
    const SpritePtr art = UiPicture("panels/risk-table", nullptr);
    Picture(table, art ? art : PanelFace(size, "#17603A", "#0A3420"))->preserveAspect = false;
    table->AddComponent<Animator>();

    // The controller stays active; it sits where the cards turn over, the middle of the table.
    const Vector2 flip{0, 0};
    SceneObject* holder = Node(&canvas, "RiskGame", {flip.x, 10 + flip.y});
    PokerController* game = holder->AddComponent<PokerController>();
    game->table = table;

    if (!art) {
        // The bundle's table carries its own title.
        Caption(table, "Title", {0, 180}, {600, 36}, "<b>RED OR BLACK?</b>", 24, kGold);
    }
    Caption(table, "Rule", {0, -136}, {600, 20},
            "COLOUR PAYS 2 x, SUIT PAYS 4 x. A WRONG CARD TAKES THE WIN BACK.", 12, kWhite);
    SceneObject* deck = Node(table, "Deck", {-290, 40}, {100, 140});
    Picture(deck, nullptr);
    game->startPos = deck;
    SceneObject* row = Node(table, "History", {0, -88});
    row->localScale = {0.45f, 0.45f, 1};
    for (int i = 0; i < 5; ++i) {
        Node(row, ("Slot" + std::to_string(i + 1)).c_str(), {(static_cast<float>(i) - 2) * 130.0f, 0});
    }
    game->endPos = row;
    game->itemPoker = Template("Card", BuildCard);
    game->audioClips = {UiClip("risk-win"), UiClip("risk-lose")};

    const struct {
        const char* name;
        const char* bet;
        const char* caption;
        const char* colour;
    } bets[] = {{"Red", "red", "RED 2x", "#D9434E"},
                {"Black", "black", "BLACK 2x", "#2A2A3A"},
                {"Diamonds", "diamonds", "DIAMONDS 4x", "#E0603A"},
                {"Hearts", "hearts", "HEARTS 4x", "#C22A4E"},
                {"Spade", "spade", "SPADES 4x", "#3A3A5A"},
                {"Clubs", "clubs", "CLUBS 4x", "#2F4A3A"}};
    for (size_t i = 0; i < std::size(bets); ++i) {
        const float x = -300.0f + 120.0f * static_cast<float>(i);
        Button* b = MakeButton(table, bets[i].name, {x, -170}, {112, 44},
                               UiSkin::ButtonFace(224, 88, UiSkin::Hex(bets[i].colour)), bets[i].caption, 13);
        const std::string bet = bets[i].bet;
        b->AddListener(Bind(game, [bet](PokerController& p) { p.BetPoker(bet); }));
    }
    Button* collect = MakeButton(
        table, "RiskCollect", {290, 40}, {150, 56},
        UiPicture("buttons/collect", UiSkin::ButtonFace(300, 112, UiSkin::Hex("#2EBD59"))), "COLLECT", 18);
    collect->AddListener(Bind(game, &PokerController::Close));

    // The face-down deck, once the controller has loaded the cards.
    Ref<Image> deckImage(deck->GetComponent<Image>());
    table->GetComponent<Animator>()->AddState("Show",
                                              [deckImage, game = Ref<PokerController>(game)](SceneObject& o) {
                                                  o.SetActive(true);
                                                  if (Image* i = deckImage.Get(); i && game) {
                                                      i->sprite = game->faceDown;
                                                  }
                                              });

    BindEntry(pays, TyleStyle::Wild, table);
    if (Button* risk = machine.butRisk.Get()) {
        risk->AddListener(Bind(game, &PokerController::ResetTimes));
    }
}

// ---------------------------------------------------------------- fairy

void Hop(SceneObject& o, float height) {
    const Vector3 rest = o.localPosition;
    Tween::Sequence(&o)
        .Append(Tween::MoveLocal(&o, rest + Vector3{0, height, 0}, 0.25))
        .Append(Tween::MoveLocal(&o, rest, 0.25).SetEase(Ease::OutBounce));
}

void BuildCompanion(SceneObject& canvas, SlotMachine& machine) {
    SceneObject* holder = Node(&canvas, "Companion", {0, 0});
    FairyController* fairy = holder->AddComponent<FairyController>();

    SceneObject* fairyObject = Node(holder, "Fairy", {338, 30}, {104, 104});
    Picture(fairyObject, UiSkin::Glow(104, 104, UiSkin::Hex("#FF9AD8")));
    GifImage* fairyFrames = fairyObject->AddComponent<GifImage>();
    fairyFrames->gifPath = "GIFs/fairy";
    fairyFrames->timeWait = 0.08f;
    Animator* fairyMoods = fairyObject->AddComponent<Animator>();
    fairyMoods->AddState("idle", [](SceneObject&) {});
    fairyMoods->AddState("cheer1", [](SceneObject& o) { Hop(o, 18); });
    fairyMoods->AddState("cherr2", [](SceneObject& o) {
        Tween::RotateTo(&o, o.localEulerAngles + Vector3{0, 0, 360}, 0.6, RotateMode::KeepTurns);
    });
    fairyMoods->AddState("ohoh", [](SceneObject& o) {
        Tween::Sequence(&o)
            .Append(Tween::ScaleTo(&o, {1.25f, 1.25f, 1}, 0.2))
            .Append(Tween::ScaleTo(&o, {1, 1, 1}, 0.4).SetEase(Ease::OutBounce));
    });

    // The wizard is away until someone calls it back.
    SceneObject* wizardObject = Node(holder, "Wizard", {-345, -95}, {96, 96});
    Picture(wizardObject, UiSkin::Glow(96, 96, UiSkin::Hex("#8A7CFF")));
    GifImage* wizardFrames = wizardObject->AddComponent<GifImage>();
    wizardFrames->gifPath = "GIFs/wizard";
    wizardFrames->timeWait = 0.08f;
    Animator* wizardMoods = wizardObject->AddComponent<Animator>();
    wizardMoods->AddState("cheer1", [](SceneObject& o) { Hop(o, 14); });
    wizardObject->localScale = {0, 0, 0};

    SceneObject* spell = Node(holder, "Spell", {0, kPanelCentre.y}, {300, 300});
    Picture(spell, UiSkin::Glow(300, 300, UiSkin::Hex("#FFE080")), {1, 1, 1, 0.8f});
    GifImage* sparkle = spell->AddComponent<GifImage>();
    sparkle->gifPath = "GIFs/sparkle";

    fairy->animator = {fairyMoods, wizardMoods};
    fairy->efSpell = spell;
    fairy->leftPos = {-338, 30, 0};
    fairy->rightPos = {338, 30, 0};
    fairy->clipaction = {nullptr, UiClip("fairy-spell")};
    machine.jackpotFairy = [] {
        if (FairyController* f = FairyController::Instance) {
            f->ChangeStateAtk();
        }
    };
}

}  // namespace

void BuildBonusPanels(SceneObject& canvas, SlotMachine& machine, PayTable& pays) {
    BuildCompanion(canvas, machine);
    BuildPickBonus(canvas, machine, pays);
    BuildCardTable(canvas, machine, pays);
}

}  // namespace nl
