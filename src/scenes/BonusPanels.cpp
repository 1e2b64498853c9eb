/*
 * Builds the objects of the bonus games over a game scene and wires them to the slot machine. Each
 * builder creates its pictures and labels through SceneBuilder, adds a controller component and
 * fills that controller's fields with them. Control then runs from the machine's hooks and the
 * buttons' listeners into the controllers, while the pay table's entries point at the panels.
 * Names such as "PickBonus", "Reward" and "RiskBackground" are also looked up by DrawOrder, so
 * renaming an object here takes away its place in the popup stack.
 */
#include "scenes/BonusPanels.h"

#include <string>
#include <vector>

#include "bonus/BonusController.h"
#include "bonus/FairyController.h"
#include "bonus/ItemPoker.h"
#include "bonus/PokerController.h"
#include "content/PayTable.h"
#include "effects/GifImage.h"
#include "engine/SlotMachine.h"
#include "model/SymbolKind.h"
#include "platform/core/Bind.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Tween.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"
#include "scenes/SceneBuilder.h"
#include "scenes/UiSkin.h"

namespace nl {

namespace {

// Where the bonus panels sit on the canvas: over the reel window.
constexpr Vector2 kPanelCentre{0, 18};
// Two rows of four: the position formula in BuildPickBonus starts the second row at the fifth
// chest, and a ninth would land on top of it.
constexpr int kChests = 8;

// ---------------------------------------------------------------- building blocks

using B = SceneBuilder;

// A picture that keeps its proportions inside its box.
Image* Whole(Image* image) {
    // Changes the image in place and hands the same pointer back, so a call can wrap the creation
    // of a picture in one expression.
    image->preserveAspect = true;
    return image;
}

SpritePtr PanelFace(Vector2 size, Color top, Color bottom) {
    return UiSkin::Panel(static_cast<int>(size.x), static_cast<int>(size.y), 18, top, bottom, UiSkin::kBorder,
                         3);
}

// Points the first pay table entry of this kind at its panel. Later entries of the same kind stay
// as they were, and with no match nothing is bound and nothing is reported.
void BindEntry(PayTable& pays, SymbolKind kind, SceneObject* object) {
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
    // The order of creation gives the child indexes named above, so a new child belongs after
    // these three.
    Image* look = Whole(B::Picture(chest, "Chest", {{0, -12}, {112, 112}}, closed));
    SceneObject* prize = Whole(B::Picture(chest, "Prize", {{0, 30}, {72, 72}}, nullptr))->GetObject();
    // Hidden by a zero scale rather than by deactivation: the prize stays active and appears when
    // it is scaled up.
    prize->localScale = {0, 0, 0};
    SceneObject* lid = B::Node(B::Node(chest, "Box"), "Lid");
    Animator* animator = lid->AddComponent<Animator>();
    // The states hold a Ref instead of a raw pointer, so a state played after the picture is gone
    // finds null and does nothing.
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
    // Empty when the bundle has no such picture. That one test decides both the panel's face and
    // whether a title has to be written on it.
    const SpritePtr art = B::UiPicture("panels/pickbonus.");
    SceneObject* panel =
        B::Panel(&canvas, "PickBonus", {kPanelCentre, size},
                 {.picture = art ? art : PanelFace(size, UiSkin::Hex("#3A1C6E"), UiSkin::Hex("#140832"))});
    BonusController* game = panel->AddComponent<BonusController>();

    if (!art) {
        // The bundle's panel carries its own title.
        B::Label(panel, "Title", {{0, 165}, {600, 40}}, "<b>PICK A CHEST</b>",
                 {.size = 28, .color = UiSkin::kGold});
    }
    B::Label(panel, "Hint", {{0, 135}, {480, 22}}, "OPEN FIVE. THREE ALIKE WIN 10 x OR 25 x THE TOTAL BET",
             {.size = 14, .color = UiSkin::kWhite});
    // In the top right corner, right of the title ribbon and the hint.
    B::Label(panel, "PicksCaption", {{302, 152}, {96, 16}}, "PICKS LEFT",
             {.size = 12, .color = UiSkin::kCaption});
    // Starts at the five picks the hint promises; the two texts and the controller's own count
    // have to agree.
    game->counter =
        B::Label(panel, "PicksLeft", {{302, 126}, {96, 30}}, "5", {.size = 26, .color = UiSkin::kWhite});

    // Both faces are fetched once and shared by all the chests; each has a drawn face to fall back
    // on.
    const SpritePtr closed =
        B::UiPicture("pickbonus/chest-closed.", UiSkin::ButtonFace(180, 180, UiSkin::Hex("#B5651D")));
    const SpritePtr open =
        B::UiPicture("pickbonus/chest-open.", UiSkin::ButtonFace(180, 180, UiSkin::Hex("#5A2E0E")));
    for (int i = 0; i < kChests; ++i) {
        // Columns are 160 apart from -240, rows at 40 and -100. For i = 5 the column is 1, so the
        // chest sits at (-80, -100); the 130-wide boxes leave gaps of 30.
        const float x = -240.0f + 160.0f * static_cast<float>(i % 4);
        const float y = i < 4 ? 40.0f : -100.0f;
        SceneObject* chest = B::Element(panel, "Chest" + std::to_string(i + 1), {{x, y}, {130, 130}});
        BuildChest(chest, closed, open);
        // Filled in the order of the names: index 0 is "Chest1", in the top left corner.
        game->itemBonus.emplace_back(chest);
    }
    // The position in the list is what tells the prizes apart: minor, major, then a gold face that
    // is drawn whether or not there is a bundle.
    game->bonus = {
        B::UiPicture("pickbonus/prize-minor.", UiSkin::ButtonFace(120, 120, UiSkin::Hex("#4DE3FF"))),
        B::UiPicture("pickbonus/prize-major.", UiSkin::ButtonFace(120, 120, UiSkin::kRose)),
        UiSkin::ButtonFace(120, 120, UiSkin::kGold)};
    game->clipTreasure = {B::UiSound("chest-open"), B::UiSound("chest-empty"), B::UiSound("bonus-win")};

    // The reward panel, over the chests.
    const Vector2 rewardSize{420, 260};
    // Created after the chests so that it comes later among the panel's children. DrawOrder finds
    // it by the path "PickBonus/Reward" and puts a dimmer between it and the chests.
    SceneObject* rewardPanel =
        B::Panel(panel, "Reward", {{0, -10}, rewardSize},
                 {.picture = PanelFace(rewardSize, UiSkin::Hex("#5A2A8A"), UiSkin::Hex("#22104A"))});
    // The animator is the one B::Panel puts on its panels; none is added here.
    game->animator = rewardPanel->GetComponent<Animator>();
    game->rewardTitle = B::Label(rewardPanel, "Title", {{0, 95}, {380, 40}}, game->winTitle,
                                 {.size = 32, .color = UiSkin::kGold});
    // Has no picture yet: the controller holds the image so that the winning symbol can be set on
    // it.
    game->jackpot = Whole(B::Picture(rewardPanel, "Symbol", {{0, 35}, {80, 80}}, nullptr));
    game->reward =
        B::Label(rewardPanel, "Amount", {{0, -30}, {380, 50}}, "0", {.size = 40, .color = UiSkin::kWhite});
    game->butCollect =
        B::PushButton(rewardPanel, "CollectPrize", {{0, -92}, {180, 56}},
                      B::UiPicture("buttons/collect.", UiSkin::ButtonFace(360, 112, UiSkin::kGo)),
                      "<b>COLLECT</b>", {.size = 20, .color = UiSkin::kWhite});

    BindEntry(pays, SymbolKind::Bonus, panel);
    // The machine needs no knowledge of the controller's methods: the hook supplies the fixed
    // argument 0 itself.
    machine.openPickBonus = Bind(game, [](BonusController& b) { b.UpdateData(0); });
    machine.pickBonusWon = Bind(game, [](BonusController& b) { b.Won(); });
}

// ---------------------------------------------------------------- card table

void BuildCard(SceneObject& card) {
    // Fills an object handed to it instead of creating one, which is the form Template needs to
    // make cards on demand. The image starts without a picture.
    B::Box(card, {100, 140});
    ItemPoker* item = card.AddComponent<ItemPoker>();
    item->image = Whole(B::AddImage(card, nullptr));
}

void BuildCardTable(SceneObject& canvas, SlotMachine& machine, PayTable& pays) {
    // Inside the machine's risk backdrop, so the backdrop shows and hides with it and the table
    // draws over it.
    SceneObject* backdrop = machine.hud.riskBackground.Get();
    // A scene whose HUD has no backdrop gets a hidden one, stored back in the HUD so that the
    // machine and this table share the same object.
    if (!backdrop) {
        backdrop = B::Element(&canvas, "RiskBackground", {{0, 0}, {800, 480}});
        backdrop->SetActive(false);
        machine.hud.riskBackground = backdrop;
    }
    const Vector2 size{760, 420};
    const SpritePtr art = B::UiPicture("panels/risk-table.");
    // Shown from the start, because its visibility comes from the backdrop around it: while that
    // is inactive the table is not seen either.
    SceneObject* table =
        B::Panel(backdrop, "CardTable", {{0, 10}, size},
                 {.picture = art ? art : PanelFace(size, UiSkin::Hex("#17603A"), UiSkin::Hex("#0A3420")),
                  .shown = true});

    // The controller stays active; it sits where the cards turn over, the middle of the table.
    const Vector2 flip{0, 0};
    // A child of the canvas, not of the backdrop, since an inactive backdrop would take the
    // controller with it. The 10 repeats the table's own offset, so moving the table means
    // changing both: a flip of {0, -30} would put the holder at y = -20.
    SceneObject* holder = B::Node(&canvas, "RiskGame", {flip.x, 10 + flip.y, 0});
    PokerController* game = holder->AddComponent<PokerController>();
    game->table = table;

    if (!art) {
        // The bundle's table carries its own title.
        B::Label(table, "Title", {{0, 180}, {600, 36}}, "<b>RED OR BLACK?</b>",
                 {.size = 24, .color = UiSkin::kGold});
    }
    B::Label(table, "Rule", {{0, -136}, {600, 20}},
             "COLOUR PAYS 2 x, SUIT PAYS 4 x. A WRONG CARD TAKES THE WIN BACK.",
             {.size = 12, .color = UiSkin::kWhite});
    // Blank until the "Show" state below gives it the face-down card.
    Image* deckImage = Whole(B::Picture(table, "Deck", {{-290, 40}, {100, 140}}, nullptr));
    SceneObject* deck = deckImage->GetObject();
    game->startPos = deck;
    SceneObject* row = B::Node(table, "History", {0, -88, 0});
    // Shrinks whatever is put in the slots: a 100 x 140 card at scale one appears as 45 x 63, and
    // the 130 between slots becomes 58.5.
    row->localScale = {0.45f, 0.45f, 1};
    for (int i = 0; i < 5; ++i) {
        // Centred on the middle slot: i = 0 gives -260, i = 2 gives 0 and i = 4 gives 260, before
        // the row's scale.
        B::Node(row, "Slot" + std::to_string(i + 1), {(static_cast<float>(i) - 2) * 130.0f, 0, 0});
    }
    game->endPos = row;
    game->itemPoker = Template("Card", BuildCard);
    game->audioClips = {B::UiSound("risk-win"), B::UiSound("risk-lose")};

    // The second column is the exact word handed to BetPoker, while the caption is just shown.
    // Keep the singular "spade" unless the controller changes with it.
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
        // Six buttons from -300 to 300, 112 wide with gaps of 8. A seventh would be centred at
        // 420, beyond the table's half width of 380.
        const float x = -300.0f + 120.0f * static_cast<float>(i);
        Button* b = B::ColourButton(table, bets[i].name, {{x, -170}, {112, 44}}, UiSkin::Hex(bets[i].colour),
                                    bets[i].caption, {.size = 13, .color = UiSkin::kWhite});
        // Captured by value below, because the listener outlives this pass of the loop.
        const std::string bet = bets[i].bet;
        b->AddListener(Bind(game, [bet](PokerController& p) { p.BetPoker(bet); }));
    }
    Button* collect =
        B::PushButton(table, "RiskCollect", {{290, 40}, {150, 56}},
                      B::UiPicture("buttons/collect.", UiSkin::ButtonFace(300, 112, UiSkin::kGo)),
                      "<b>COLLECT</b>", {.size = 18, .color = UiSkin::kWhite});
    // COLLECT has no handler of its own: it closes the game, and the controller's Close deals with
    // the win.
    collect->AddListener(Bind(game, &PokerController::Close));
    // What is at stake and what COLLECT pays on top of it, under the deck and under COLLECT.
    B::Label(table, "StakeCaption", {{-290, -44}, {150, 16}}, "<b>STAKE</b>",
             {.size = 12, .color = UiSkin::kCaption});
    game->stakeLabel =
        B::Label(table, "Stake", {{-290, -66}, {170, 26}}, "0", {.size = 22, .color = UiSkin::kGold});
    B::Label(table, "PotCaption", {{290, -44}, {150, 16}}, "<b>POT</b>",
             {.size = 12, .color = UiSkin::kCaption});
    game->potLabel =
        B::Label(table, "Pot", {{290, -66}, {170, 26}}, "0", {.size = 22, .color = UiSkin::kGold});

    // The face-down deck, once the controller has loaded the cards.
    table->GetComponent<Animator>()->AddState(
        "Show", [deckImage = Ref<Image>(deckImage), game = Ref<PokerController>(game)](SceneObject& o) {
            // The face is read when the state plays, not captured now, when the controller may not
            // have its cards yet. If the image or the controller is gone, the table is still
            // activated.
            o.SetActive(true);
            if (Image* i = deckImage.Get(); i && game) {
                i->sprite = game->faceDown;
            }
        });

    // The entry gets the table itself, not the backdrop that holds it.
    BindEntry(pays, SymbolKind::Wild, table);
    // A HUD without a risk button is accepted: the table is built all the same, with no listener
    // to reset its controller.
    if (Button* risk = machine.hud.butRisk.Get()) {
        risk->AddListener(Bind(game, &PokerController::ResetTimes));
    }
}

// ---------------------------------------------------------------- fairy

void Hop(SceneObject& o, float height) {
    // The resting place is read as the hop begins, so it works on whichever side the character
    // stands. From y = 30 with a height of 18 it rises to 48 and bounces back to 30, half a second
    // in all.
    const Vector3 rest = o.localPosition;
    Tween::Sequence(&o)
        .Append(Tween::MoveLocal(&o, rest + Vector3{0, height, 0}, 0.25))
        .Append(Tween::MoveLocal(&o, rest, 0.25).SetEase(Ease::OutBounce));
}

void BuildCompanion(SceneObject& canvas, SlotMachine& machine) {
    SceneObject* holder = B::Node(&canvas, "Companion");
    FairyController* fairy = holder->AddComponent<FairyController>();

    SceneObject* fairyObject = Whole(B::Picture(holder, "Fairy", {{338, 30}, {104, 104}},
                                                UiSkin::Glow(104, 104, UiSkin::Hex("#FF9AD8"))))
                                   ->GetObject();
    GifImage* fairyFrames = fairyObject->AddComponent<GifImage>();
    fairyFrames->gifPath = "GIFs/fairy";
    fairyFrames->timeWait = 0.08f;
    Animator* fairyMoods = fairyObject->AddComponent<Animator>();
    // Registered without an action: idle adds no movement to the frames.
    fairyMoods->AddState("idle", [](SceneObject&) {});
    fairyMoods->AddState("cheer1", [](SceneObject& o) { Hop(o, 18); });
    // The state is found by this exact spelling, so it can't be corrected here alone. KeepTurns
    // matters because the target, 360 degrees on, is the same orientation as the start; without it
    // there would be no turn to see.
    fairyMoods->AddState("cherr2", [](SceneObject& o) {
        Tween::RotateTo(&o, o.localEulerAngles + Vector3{0, 0, 360}, 0.6, RotateMode::KeepTurns);
    });
    fairyMoods->AddState("ohoh", [](SceneObject& o) {
        // Both scales are absolute, which takes the fairy's resting scale to be 1.
        Tween::Sequence(&o)
            .Append(Tween::ScaleTo(&o, {1.25f, 1.25f, 1}, 0.2))
            .Append(Tween::ScaleTo(&o, {1, 1, 1}, 0.4).SetEase(Ease::OutBounce));
    });

    // The wizard is away until someone calls it back.
    SceneObject* wizardObject = Whole(B::Picture(holder, "Wizard", {{-345, -95}, {96, 96}},
                                                 UiSkin::Glow(96, 96, UiSkin::Hex("#8A7CFF"))))
                                    ->GetObject();
    GifImage* wizardFrames = wizardObject->AddComponent<GifImage>();
    wizardFrames->gifPath = "GIFs/wizard";
    wizardFrames->timeWait = 0.08f;
    Animator* wizardMoods = wizardObject->AddComponent<Animator>();
    wizardMoods->AddState("cheer1", [](SceneObject& o) { Hop(o, 14); });
    wizardObject->localScale = {0, 0, 0};

    SceneObject* spell = Whole(B::Picture(holder, "Spell", {{0, kPanelCentre.y}, {300, 300}},
                                          UiSkin::Glow(300, 300, UiSkin::Hex("#FFE080")), {1, 1, 1, 0.8f}))
                             ->GetObject();
    GifImage* sparkle = spell->AddComponent<GifImage>();
    sparkle->gifPath = "GIFs/sparkle";

    // The order counts: the fairy's animator is index 0, the wizard's index 1.
    fairy->animator = {fairyMoods, wizardMoods};
    fairy->efSpell = spell;
    // The two places mirror each other at the sides of the reels. The right one is also where the
    // fairy's picture was built above, so the two must be changed together.
    fairy->leftPos = {-338, 30, 0};
    fairy->rightPos = {338, 30, 0};
    // The empty first slot keeps the spell's sound at index 1.
    fairy->clipaction = {nullptr, B::UiSound("fairy-spell")};
    machine.jackpotFairy = Bind(fairy, [](FairyController& f) { f.ChangeStateAtk(); });
}

}  // namespace

// Call it once per scene, after the machine's HUD is filled: the card table reads the risk
// backdrop and the risk button at that moment, and a second call would build everything again. The
// companion comes first so that the panels follow it among the canvas's children.
void BuildBonusPanels(SceneObject& canvas, SlotMachine& machine, PayTable& pays) {
    BuildCompanion(canvas, machine);
    BuildPickBonus(canvas, machine, pays);
    BuildCardTable(canvas, machine, pays);
}

}  // namespace nl
