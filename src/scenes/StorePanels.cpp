#include "scenes/StorePanels.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "bonus/GoldenEggs.h"
#include "engine/BetRules.h"
#include "engine/SlotMachine.h"
#include "model/Catalogue.h"
#include "platform/base/Format.h"
#include "platform/core/Bind.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Template.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/LogWindow.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"
#include "progress/MenuManager.h"
#include "progress/TimedGifts.h"
#include "scenes/DrawOrder.h"
#include "scenes/GridLayout.h"
#include "scenes/SandboxDialog.h"
#include "scenes/SandboxVideo.h"
#include "scenes/SceneBuilder.h"
#include "scenes/ScreenLayout.h"
#include "scenes/StorePrompt.h"
#include "scenes/UiSkin.h"
#include "store/AdController.h"
#include "store/ItemIAP.h"
#include "store/Purchaser.h"
#include "store/VideoCoins.h"

namespace nl {

namespace {

using B = SceneBuilder;

constexpr Vector2 kEntrySize{176, 92};

SpritePtr Face(Vector2 size, Color colour) {
    return UiSkin::ButtonFace(static_cast<int>(size.x * 2), static_cast<int>(size.y * 2), colour);
}

ProductInfo Pack(const char* id, uint64_t coins, float price, const char* icon) {
    ProductInfo p;
    p.Name = id;
    p.ID = id;
    p.Modification = Modification::Coin;
    p.Quantity = coins;
    p.Price = price;
    p.Description = Format::Grouped(static_cast<double>(coins)) + " COINS";
    p.Sprite = B::UiPicture(std::string("store/") + icon, UiSkin::Glow(96, 96, UiSkin::kGold));
    return p;
}

ProductInfo Offer(const char* id, uint64_t coins, int eggs, float price) {
    ProductInfo p = Pack(id, coins, price, "offer-eggs");
    p.Modification = Modification::Hint;
    p.Description = Format::Grouped(static_cast<double>(coins)) + " COINS\n+ " + std::to_string(eggs) +
                    (eggs == 1 ? " GOLDEN EGG" : " GOLDEN EGGS");
    p.Sprite = B::UiPicture("store/offer-eggs", UiSkin::Glow(96, 96, UiSkin::Hex("#FFF3B0")));
    return p;
}

// One pack of a store list: icon, description, price and the buy button.
void BuildPackEntry(SceneObject& o) {
    B::Box(o, kEntrySize);
    B::AddImage(o, UiSkin::Panel(176, 92, 12, UiSkin::kCardTop, UiSkin::kCardBottom, UiSkin::kCardEdge, 2));
    ItemIAP* item = o.AddComponent<ItemIAP>();
    item->Icon = B::Picture(&o, "Icon", {{-58, 12}, {52, 52}}, nullptr);
    item->Icon->preserveAspect = true;
    item->modification =
        B::Label(&o, "Description", {{28, 16}, {116, 44}}, "", {.size = 12, .color = UiSkin::kGold});
    item->price = B::Label(&o, "Price", {{-46, -28}, {76, 22}}, "", {.size = 15});
    Button* buy = B::ColourButton(&o, "Buy", {{40, -28}, {80, 28}}, UiSkin::kGo, "BUY", {.size = 14});
    buy->AddListener(Bind(item, &ItemIAP::OnClick));
}

// Ties a copied entry to one product. The lobby passes the position in the catalogue, so index 3
// gives the name "Pack3" and UpdateData(3); an entry without an ItemIAP is just renamed.
void NameAndBind(SceneObject& entry, int index) {
    entry.name = "Pack" + std::to_string(index);
    if (ItemIAP* item = entry.GetComponent<ItemIAP>()) {
        item->UpdateData(index);
    }
}

// The packs both stores offer, in the catalogue's order, each beside the hidden `placed` entry and
// named after its place in the store's products ("Pack<index>"), which its BUY buys.
void ListShownPacks(const Template& recipe, const SceneObject& placed) {
    const std::vector<ProductInfo>& products = Purchaser::Catalogue();
    for (const std::string_view id : Catalogue::kShown) {
        for (size_t i = 0; i < products.size(); ++i) {
            if (products[i].ID != id) {
                continue;
            }
            SceneObject* entry = recipe.Instantiate(placed.Parent());
            entry->localPosition = placed.localPosition;
            entry->localScale = placed.localScale;
            NameAndBind(*entry, static_cast<int>(i));
            entry->SetActive(true);
            break;
        }
    }
}

// The part both scenes share: title, the reason line, the list holder, the gifts row, the
// purchase news and the close button. Returns the prompt; `list` gets the packs' holder.
StorePrompt* BuildStorePanel(SceneObject* canvas, const char* name, Vector2 size, int columns,
                             SceneObject** list) {
    // The interface bundle's panel carries its own title banner across the top.
    SpritePtr art = B::UiPicture("panels/store", nullptr);
    SceneObject* panel =
        B::Panel(canvas, name, {{0, 4}, size}, {.picture = art ? art : UiSkin::GamePanel(size)});
    StorePrompt* prompt = panel->AddComponent<StorePrompt>();
    const float top = size.y * 0.5f;
    if (!art) {
        B::Label(panel, "Title", {{0, top - 40}, {size.x - 120, 36}}, "<b>COIN STORE</b>",
                 {.size = 26, .color = UiSkin::kGold});
    }
    // On its own dark plate: the panel's art is bright orange under it.
    SceneObject* reason = B::Label(panel, "Reason", {{0, top - 86}, {300, 30}}, "<b>NOT ENOUGH COINS</b>",
                                   {.size = 20, .color = UiSkin::kWarning})
                              ->GetObject();
    B::AddImage(*reason,
                UiSkin::Panel(300, 30, 12, UiSkin::kCardBottom, UiSkin::kTrack, UiSkin::kWarning, 2));
    reason->SetActive(false);
    prompt->reason = reason;
    SceneObject* packs = B::Element(panel, "Packs", {{0, -8}, {size.x - 30, size.y - 180}});
    GridLayout* grid = packs->AddComponent<GridLayout>();
    grid->columns = columns;
    grid->spacing = {kEntrySize.x + 8, kEntrySize.y + 8};
    *list = packs;
    Text* message = B::Label(panel, "Message", {{0, -top + 30}, {size.x - 60, 24}}, "",
                             {.size = 17, .color = UiSkin::kGain});
    message->Obj().SetActive(false);
    prompt->message = message;
    B::CloseButton(panel, {{size.x * 0.5f - 42, top - 42}, {40, 40}}, Face({40, 40}, UiSkin::kClose))
        ->AddListener(Bind(prompt, &StorePrompt::Dismiss));
    return prompt;
}

// What both scenes wire the same way: the store's component, its news and log, the ads.
Purchaser* AddPurchaser(Scene& scene, StorePrompt* prompt) {
    Purchaser* purchaser = scene.CreateObject("Purchaser")->AddComponent<Purchaser>();
    purchaser->catalogue = StoreCatalogue();
    Purchaser::onMessage = Bind(prompt, &StorePrompt::ShowMessage);
    Purchaser::onLog = [](const std::string& line) {
        std::fprintf(stderr, "store: %s\n", line.c_str());
        LogWindow::Log("store: " + line);
    };
    // The first scene's controller survives every scene change; a later one removes itself.
    AdController* ads = scene.CreateObject("AdController")->AddComponent<AdController>();
    ads->rewardedProvider = ShowSandboxVideo;
    return purchaser;
}

// The free-coins gift: ready whenever a video can be shown.
StorePrompt::Gift VideoGift(Button* button) {
    // Instance is read at each check, not captured, so the gift follows the current controller and
    // hides while there is none or it has no provider.
    return {button, [] { return AdController::Instance && AdController::Instance->HasProvider(); }};
}

}  // namespace

std::vector<ProductInfo> StoreCatalogue() {
    return {Pack("com.slots.credit01", 1'000'000, 0.99f, "coins-small"),
            Pack("com.slots.credit02", 5'500'000, 4.99f, "coins-small"),
            Pack("com.slots.credit03", 12'000'000, 9.99f, "coins-medium"),
            Pack("com.slots.credit04", 26'000'000, 19.99f, "coins-medium"),
            Pack("com.slots.credit05", 70'000'000, 49.99f, "coins-large"),
            Pack("com.slots.credit06", 150'000'000, 99.99f, "coins-large"),
            Pack("com.slots.credit07", 400'000, 0.49f, "coins-small"),
            Pack("com.slots.credit08", 2'000'000, 1.99f, "coins-small"),
            Offer("com.slots.credit09", 3'000'000, 2, 2.99f),
            Offer("com.slots.credit10", 1'000'000, 1, 0.99f),
            Offer("com.slots.credit16", 10'000'000, 3, 7.99f)};
}

std::map<std::string, std::string> SandboxPrices() {
    std::map<std::string, std::string> prices;
    for (const ProductInfo& p : StoreCatalogue()) {
        char text[32];
        std::snprintf(text, sizeof text, "$%.2f", static_cast<double>(p.Price));
        prices[p.ID] = text;
    }
    return prices;
}

namespace {

// A layer over everything of the active scene: a dark backdrop that takes every press, and
// `panel` in the middle.
SceneObject* Overlay(Scene& scene, const char* name, Vector2 size, SpritePtr picture, SceneObject** panel) {
    SceneObject* root = scene.CreateObject(name);
    B::Box(*root, {UiRect::kCanvasWidth, UiRect::kCanvasHeight});
    B::FullScreen(root);
    root->AddComponent<Canvas>()->sortingOrder = DrawOrder::kSystem;
    B::FullScreen(B::Picture(root, "Backdrop", {{0, 0}, {UiRect::kCanvasWidth, UiRect::kCanvasHeight}},
                             nullptr, {0.02f, 0.0f, 0.06f, 0.78f})
                      ->GetObject());
    *panel = B::Panel(root, "Panel", {{0, 0}, size}, {.picture = std::move(picture), .shown = true});
    return root;
}

}  // namespace

void ShowSandboxDialog(const SandboxStore::Request& request, std::function<void(bool)> answer) {
    Engine* engine = Engine::Current();
    Scene* scene = engine ? engine->ActiveScene() : nullptr;
    if (!scene) {
        answer(false);
        return;
    }
    const Vector2 size{420, 280};
    SceneObject* panel = nullptr;
    SceneObject* root =
        Overlay(*scene, "SandboxDialog", size,
                B::UiPicture("store/sandbox-dialog",
                             UiSkin::Panel(420, 280, 18, UiSkin::Hex("#F4F1FA"), UiSkin::Hex("#D9D2EC"),
                                           UiSkin::Hex("#5A4A8A"), 3)),
                &panel);
    SandboxDialog* dialog = root->AddComponent<SandboxDialog>();
    dialog->answer = std::move(answer);
    const Color ink = UiSkin::Hex("#231A40");
    B::Label(panel, "Title", {{0, 108}, {380, 30}}, "<b>SANDBOX STORE</b>", {.size = 20, .color = ink});
    B::Label(panel, "Note", {{0, 84}, {380, 18}}, "Test purchase: no money is charged",
             {.size = 12, .color = UiSkin::Hex("#6A5F8C")});
    const ProductInfo* entry = Purchaser::Find(request.productId);
    const std::string what = entry && !entry->Description.empty() ? entry->Description : request.productId;
    if (entry && entry->Sprite) {
        B::Picture(panel, "Icon", {{-140, 22}, {72, 72}}, entry->Sprite)->preserveAspect = true;
    }
    B::Label(panel, "Product", {{40, 34}, {270, 52}}, "<b>" + what + "</b>", {.size = 17, .color = ink});
    B::Label(panel, "ProductId", {{40, 0}, {270, 18}}, request.productId,
             {.size = 11, .color = UiSkin::Hex("#6A5F8C")});
    B::Label(panel, "Price", {{0, -40}, {380, 36}},
             "<b>" + (request.price.empty() ? std::string("FREE") : request.price) + "</b>",
             {.size = 28, .color = UiSkin::Hex("#1E7A3C")});
    B::ColourButton(panel, "Cancel", {{-90, -100}, {150, 44}}, UiSkin::kClose, "Cancel", {.size = 18})
        ->AddListener(Bind(dialog, &SandboxDialog::Cancel));
    B::ColourButton(panel, "Buy", {{90, -100}, {150, 44}}, UiSkin::kGo, "Buy", {.size = 18})
        ->AddListener(Bind(dialog, &SandboxDialog::Buy));
}

void ShowSandboxVideo(std::function<void(bool)> finished) {
    Engine* engine = Engine::Current();
    Scene* scene = engine ? engine->ActiveScene() : nullptr;
    if (!scene) {
        finished(false);
        return;
    }
    const Vector2 size{480, 300};
    SceneObject* panel = nullptr;
    SceneObject* root =
        Overlay(*scene, "RewardedVideo", size,
                B::UiPicture("store/video", UiSkin::Panel(480, 300, 14, UiSkin::Hex("#10243F"),
                                                          UiSkin::Hex("#050B16"), UiSkin::Hex("#3FA7F5"), 3)),
                &panel);
    SandboxVideo* video = root->AddComponent<SandboxVideo>();
    video->seconds = kSandboxVideoSeconds;
    video->finished = std::move(finished);
    B::Label(panel, "Title", {{0, 122}, {440, 28}}, "<b>SPONSORED VIDEO</b>",
             {.size = 22, .color = UiSkin::kGold});
    B::Label(panel, "Screen", {{0, 30}, {420, 90}}, "<b>SANDBOX AD</b>",
             {.size = 34, .color = UiSkin::Hex("#3FA7F5")});
    video->countdown = B::Label(panel, "Countdown", {{0, -44}, {420, 30}}, "", {.size = 20});
    B::Picture(panel, "Track", {{0, -74}, {400, 12}}, nullptr, UiSkin::kTrack);
    video->progress = B::Picture(panel, "Progress", {{0, -74}, {400, 12}}, nullptr, UiSkin::kFill);
    video->progress->fillMethod = Image::FillMethod::Horizontal;
    video->progress->fillAmount = 0;
    B::Label(panel, "Hint", {{-60, -112}, {300, 18}}, "Watch to the end for free coins",
             {.size = 12, .color = UiSkin::kCaption});
    B::ColourButton(panel, "Skip", {{170, -112}, {100, 32}}, UiSkin::Hex("#5A4A8A"), "Skip", {.size = 14})
        ->AddListener(Bind(video, &SandboxVideo::Skip));
}

// Bought golden eggs join the eggs kept for the lobby's egg panel, which opens with them at
// the next lobby start (or at once in an open lobby).
namespace {
bool KeepEggs(int eggs) {
    GoldenEggs::AddEggs(eggs);
    return true;
}
}  // namespace

// A video from the ad controller, also on a desktop when it has a provider.
static void ShowVideo(std::function<void(bool)> result) {
    if (AdController* ads = AdController::Instance) {
        ads->ShowReward(std::move(result));
    } else {
        result(false);
    }
}

VideoCoins* GameVideoCoins(SlotMachine& machine) {
    if (VideoCoins* existing = machine.GetObject()->GetComponent<VideoCoins>()) {
        return existing;
    }
    VideoCoins* video = machine.GetObject()->AddComponent<VideoCoins>();
    video->showRewardedVideo = ShowVideo;
    video->onDesktop = true;  // the sandbox's videos play on a desktop
    video->pay = Bind(&machine, &SlotMachine::PlusMoney);
    return video;
}

SceneObject* AddGameStore(Scene& scene, SceneObject* canvas, SlotMachine* m, SceneObject& controls) {
    SceneObject* list = nullptr;
    StorePrompt* prompt = BuildStorePanel(canvas, "StorePrompt", {760, 470}, 4, &list);
    Purchaser::onMessage = nullptr;
    AddPurchaser(scene, prompt);
    Ref<SlotMachine> machine = m;
    prompt->isLow = [machine] {
        const SlotMachine* sm = machine.Get();
        return sm && (BetRules::IsLowBalance(sm->Money()) || sm->Money() < sm->totalBet);
    };
    Button* gift = B::PushButton(&prompt->Obj(), "FreeCoinGift", {{0, -184}, {200, 32}},
                                 Face({200, 32}, UiSkin::kGift), "<b>FREE COINS</b>", {.size = 15});
    gift->AddListener(Bind(GameVideoCoins(*m), &VideoCoins::GetFreeCoin));
    prompt->gifts.push_back(VideoGift(gift));

    // The stores' one list of packs; the placed entry is the template's look and stays hidden.
    // Listed on the first frame, once the scene's store controller holds the catalogue.
    auto recipe = std::make_shared<Template>();
    SceneObject* placed = B::ListEntry(list, "ItemIAP", BuildPackEntry, *recipe);
    placed->SetActive(false);
    const Ref<SceneObject> packs = placed;
    prompt->Invoke("ListPacks", 0, [recipe, packs] {
        if (SceneObject* item = packs.Get()) {
            ListShownPacks(*recipe, *item);
        }
    });
    m->hud.animIAP = &prompt->Obj();
    // A refused spin's message sits over the reels: on a dark plate it reads on any symbol.
    if (Text* message = m->hud.messageLabel.Get(); message && !message->Obj().GetComponent<Image>()) {
        B::AddImage(message->Obj(),
                    UiSkin::Panel(520, 60, 16, UiSkin::kCardBottom, UiSkin::kTrack, UiSkin::kBorder, 2));
    }

    BalanceOwner owner;
    owner.owner = m;
    owner.balance = [machine] { return machine ? machine->Money() : Coins(); };
    owner.add = Bind(m, &SlotMachine::PlusMoney);
    owner.markBuyer = Bind(m, [](SlotMachine& sm) { sm.totalSpin = -1; });
    owner.takeEggs = &KeepEggs;
    Purchaser::SetBalanceOwner(std::move(owner));

    // The player's own way into the store, beside the other gifts.
    Button* open =
        B::ColourButton(&controls, "Store", {{-345, 170}, {96, 40}}, UiSkin::kGo, "STORE", {.size = 15});
    open->AddListener(Bind(prompt, &StorePrompt::OpenByPlayer));
    // In portrait: in the bottom row, right of the free coins.
    ScreenLayout::Of(controls).Portrait(
        open->GetObject(), Placement{.at = {272, 62}, .from = Placement::From::Bottom, .scale = 2.4f});
    return &prompt->Obj();
}

void AddLobbyStore(Scene& scene, SceneObject* canvas, MenuManager* menu, TimedGifts* timedCoins) {
    SceneObject* list = nullptr;
    StorePrompt* prompt = BuildStorePanel(canvas, "StorePanel", {760, 470}, 4, &list);
    AddPurchaser(scene, prompt);
    Ref<MenuManager> owner = menu;
    prompt->isLow = [owner] { return owner && BetRules::IsLowBalance(owner->Money()); };
    // The stores' one list of packs, as in a game scene.
    Template recipe;
    SceneObject* placed = B::ListEntry(list, "ItemIAP", BuildPackEntry, recipe);
    placed->SetActive(false);
    ListShownPacks(recipe, *placed);
    // Free coins: a watched video pays into the lobby's balance.
    VideoCoins* video = prompt->Obj().AddComponent<VideoCoins>();
    video->showRewardedVideo = ShowVideo;
    video->onDesktop = true;
    video->pay = Bind(menu, &MenuManager::PlusMoney);
    auto watchVideo = Bind(video, &VideoCoins::GetFreeCoin);
    const float giftX = timedCoins != nullptr ? -110.0f : 0.0f;
    Button* gift = B::PushButton(&prompt->Obj(), "FreeCoinGift", {{giftX, -184}, {200, 30}},
                                 Face({200, 32}, UiSkin::kGift), "<b>FREE COINS</b>", {.size = 15});
    gift->AddListener(watchVideo);
    prompt->gifts.push_back(VideoGift(gift));
    if (timedCoins != nullptr) {
        // The 3-hour coins beside it, while they are ready: the lobby's own button's call, so
        // taking them here or there is one and the same taking.
        Button* coins = B::PushButton(&prompt->Obj(), "TimedCoinGift", {{110, -184}, {200, 30}},
                                      Face({200, 32}, UiSkin::kGo), "<b>GET 250,000</b>", {.size = 15});
        coins->AddListener(Bind(timedCoins, &TimedGifts::GetCoinReward));
        coins->AddListener(Bind(prompt, &StorePrompt::RefreshGifts));
        const Ref<TimedGifts> timed = timedCoins;
        prompt->gifts.push_back({coins, [timed] { return timed && timed->CoinsWait() == 0; }});
    }

    BalanceOwner balance;
    balance.owner = menu;
    balance.balance = [owner] { return owner ? owner->Money() : Coins(); };
    balance.add = Bind(menu, &MenuManager::PlusMoney);
    balance.takeEggs = &KeepEggs;
    Purchaser::SetBalanceOwner(std::move(balance));

    SceneObject* bar = B::Node(canvas, "StoreBar");
    B::ColourButton(bar, "Store", {{300, 180}, {96, 30}}, UiSkin::kGo, "STORE", {.size = 14})
        ->AddListener(Bind(prompt, &StorePrompt::OpenByPlayer));
    Button* freeCoin =
        B::ColourButton(bar, "FreeCoin", {{190, 180}, {110, 30}}, UiSkin::kGift, "FREE COINS", {.size = 12});
    freeCoin->AddListener(watchVideo);
    // The panel draws over the lobby, the bar's buttons under it.
    B::DrawInOrder({bar, &prompt->Obj()});
}

}  // namespace nl
