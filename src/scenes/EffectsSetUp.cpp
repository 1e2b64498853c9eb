#include "scenes/EffectsSetUp.h"

#include <memory>
#include <string>
#include <vector>

#include "content/AssetBundleController.h"
#include "effects/SpinFrames.h"
#include "engine/SlotMachine.h"
#include "platform/core/Bind.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Template.h"
#include "platform/core/Tween.h"
#include "platform/render/Camera.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Input.h"
#include "platform/ui/SpriteRenderer.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"
#include "scenes/EnableHook.h"
#include "scenes/SceneBuilder.h"
#include "scenes/UiSkin.h"

namespace nl {
namespace {

using B = SceneBuilder;

constexpr float kShowerCoinSize = 34;    // canvas units
constexpr float kBurstCoinSize = 0.45f;  // world units
constexpr float kDropCoinSize = 0.75f;   // world units
constexpr int kDropCoins = 7;
// Frames of a coin's half turn, face to back: one every 15 degrees.
constexpr int kSpinFrames = 13;

// The interface bundle's coin, else one drawn here.
SpritePtr CoinSprite() {
    if (SpritePtr coin = B::UiPicture("coins/coin.")) {
        return coin;
    }
    return UiSkin::Panel(64, 64, 32, UiSkin::kBarLight, UiSkin::kGift, UiSkin::Hex("#8A5A00"), 5);
}

float WorldWidth(const SpritePtr& sprite) {
    const float w = sprite ? sprite->WorldSize().x : 0.0f;
    return w > 0 ? w : 1.0f;
}

// What the scene's world camera sees (a default view without one).
CameraView ViewOf(const Scene& scene) {
    for (const Camera* camera : scene.Root()->GetComponentsInChildren<Camera>()) {
        return camera->View();
    }
    return {};
}

// The canvas shown now (landscape or portrait); the mappings below depend on its shape only,
// not on the output's size in pixels.
Vector2 ShownCanvas() {
    return Input::Instance().Viewport().canvas;
}

// The world point under a canvas point.
Vector3 CanvasToWorld(const Scene& scene, Vector2 canvas) {
    const Vector2 shown = ShownCanvas();
    const CanvasViewport viewport = CanvasViewport::Fit(static_cast<int>(shown.x), static_cast<int>(shown.y));
    return ViewOf(scene).ScreenToWorld(viewport.CanvasToScreen(canvas), viewport);
}

float CanvasUnitsPerWorldUnit(const Scene& scene) {
    const CameraView view = ViewOf(scene);
    return view.size > 0 ? ShownCanvas().y * 0.5f / view.size : 1.0f;
}

Vector2 CanvasCentre(const SceneObject* o) {
    const UiRect* rect = o ? o->GetComponent<UiRect>() : nullptr;
    if (!rect) {
        return {};
    }
    return rect->CanvasMin() + rect->CanvasSize() * 0.5f;
}

// A flying coin. Its spin shows through the strip's frames when there is one (drawn as plain
// copies, a fraction of the cost of drawing hundreds of coins turned), else it is drawn turned.
Template CoinTemplate(const char* name, SpritePtr sprite, float scale,
                      std::shared_ptr<const SpinFrames::Strip> spin) {
    return Template(name, [sprite, scale, spin](SceneObject& coin) {
        coin.localScale = {scale, scale, scale};
        SpriteRenderer* r = coin.AddComponent<SpriteRenderer>();
        r->sprite = sprite;
        r->sortingOrder = CoinEffects::kSortingOrder;
        if (spin) {
            coin.AddComponent<SpinFrames>()->SetFrames(spin);
        }
    });
}

SceneObject* Adopt(SceneObject& root, SceneObject* given, const char* name) {
    if (!given) {
        return B::Node(&root, name);
    }
    given->SetParent(&root, false);
    given->localPosition = {};
    return given;
}

void BuildShower(CoinFly& shower, const SpritePtr& coin,
                 const std::shared_ptr<const SpinFrames::Strip>& spin) {
    // The shower's space is laid over the canvas when it starts (ShowerCoins), so its
    // scatter, its points and its coins' scale are canvas units.
    shower.objFly = CoinTemplate("Coin", coin, 1, spin);
    const float s = kShowerCoinSize / WorldWidth(coin);
    shower.scale = {s, s, s};
    shower.startPos = B::Node(&shower.Obj(), "Start");
    shower.endPos = B::Node(&shower.Obj(), "End");
    shower.sound = B::UiSound("coin-shower");
}

// A fountain from below the reels: coins thrown up and out, falling back under gravity.
void BuildBurst(BurstEmitter& burst, const SpritePtr& coin,
                const std::shared_ptr<const SpinFrames::Strip>& spin) {
    burst.Name = CoinEffects::kBurstName;
    burst.ObjectTemplate = CoinTemplate("BurstCoin", coin, kBurstCoinSize / WorldWidth(coin), spin);
    burst.SpawnEllipsoid = {2.5f, 0.2f, 0};
    burst.MinVelocity = {-2.5f, 5.5f, 0};
    burst.MaxVelocity = {2.5f, 8.5f, 0};
    burst.Acceleration = {0, -6, 0};
    burst.StartSpeed = 1;
    burst.MinStartRotation = {0, 0, 0};
    burst.MaxStartRotation = {360, 360, 360};
    burst.MinRotation = {-270, -270, -90};
    burst.MaxRotation = {270, 270, 90};
    burst.LifeTime = 3.2f;
    burst.RenderDelay = 0;
    burst.Count = 400;
    burst.Duration = 16;
}

// The coin drop: a large coin with a row of smaller ones that fall in, one after another.
void BuildDrop(SceneObject& drop, const SpritePtr& coin) {
    // The object carries the large coin; its children are placed in world units through it.
    const float d = kDropCoinSize * 1.6f / WorldWidth(coin);
    drop.localScale = {d, d, d};
    SpriteRenderer* big = drop.AddComponent<SpriteRenderer>();
    big->sprite = coin;
    big->sortingOrder = CoinEffects::kSortingOrder + 1;
    big->visible = false;
    for (int i = 0; i < kDropCoins; ++i) {
        SceneObject* c = B::Node(&drop, "Coin" + std::to_string(i + 1));
        SpriteRenderer* r = c->AddComponent<SpriteRenderer>();
        r->sprite = coin;
        r->sortingOrder = CoinEffects::kSortingOrder;
        r->visible = false;
        c->localScale = {0.6f, 0.6f, 0.6f};
    }
    Animator* animator = drop.AddComponent<Animator>();
    animator->animateScale = false;
    auto rest = [d](int i) {
        const float x = (static_cast<float>(i) - static_cast<float>(kDropCoins - 1) * 0.5f) * 0.7f;
        return Vector3{x, -0.25f, 0} / d;
    };
    animator->AddState(CoinDrop::kDropState, [rest, d](SceneObject& o) {
        for (int i = 0; i < kDropCoins; ++i) {
            SceneObject* c = o.Child(static_cast<size_t>(i));
            if (!c) {
                continue;
            }
            Tween::KillAll(c);
            c->GetComponent<SpriteRenderer>()->visible = true;
            c->localPosition = rest(i) + Vector3{0, 3, 0} / d;
            Tween::MoveLocal(c, rest(i), 0.7).SetEase(Ease::OutBounce).SetDelay(0.08 * i);
        }
    });
    animator->AddState(CoinDrop::kStopState, [](SceneObject& o) {
        for (const auto& c : o.Children()) {
            Tween::KillAll(c.get());
            if (SpriteRenderer* r = c->GetComponent<SpriteRenderer>()) {
                r->visible = false;
            }
        }
    });
    drop.AddComponent<CoinDrop>()->delayTime = 5;
}

// Lays the shower's space over the canvas as the camera frames it now.
void LayOverCanvas(CoinFly& shower) {
    const Scene* scene = shower.Obj().GetScene();
    if (!scene) {
        return;
    }
    const float k = CanvasUnitsPerWorldUnit(*scene);
    SceneObject& o = shower.Obj();
    o.SetWorldPosition(CanvasToWorld(*scene, {0, 0}));
    o.localScale = {1 / k, 1 / k, 1 / k};
}

}  // namespace

CoinEffects BuildCoinEffects(SceneObject& root, SceneObject* showerObject, SceneObject* burstObject) {
    const SpritePtr coin = CoinSprite();
    const std::shared_ptr<const SpinFrames::Strip> spin =
        coin ? SpinFrames::MakeStrip(*coin, kSpinFrames) : nullptr;
    CoinEffects fx;

    CoinFly* shower = Adopt(root, showerObject, "CoinShower")->AddComponent<CoinFly>();
    BuildShower(*shower, coin, spin);
    fx.shower = shower;

    BurstEmitter* burst = Adopt(root, burstObject, CoinEffects::kBurstName)->AddComponent<BurstEmitter>();
    BuildBurst(*burst, coin, spin);
    fx.burst = burst;

    SceneObject* drop = B::Node(&root, "CoinDrop");
    BuildDrop(*drop, coin);
    fx.drop = drop->GetComponent<CoinDrop>();
    return fx;
}

void ShowerCoins(const CoinEffects& effects, Vector2 fromCanvas, Vector2 toCanvas, float seconds) {
    CoinFly* shower = effects.shower.Get();
    if (!shower) {
        return;
    }
    LayOverCanvas(*shower);
    if (SceneObject* start = shower->startPos.Get()) {
        start->localPosition = {fromCanvas.x, fromCanvas.y, 0};
    }
    if (SceneObject* end = shower->endPos.Get()) {
        end->localPosition = {toCanvas.x, toCanvas.y, 0};
    }
    shower->RunAnim(seconds);
}

void BurstCoins(const CoinEffects& effects, float duration, int count) {
    BurstEmitter* burst = effects.burst.Get();
    if (!burst) {
        return;
    }
    // From just below the bottom of the screen, wherever the camera looks.
    if (const Scene* scene = burst->Obj().GetScene()) {
        burst->Obj().SetWorldPosition(CanvasToWorld(*scene, {0, -ShownCanvas().y * 0.5f - 20}));
    }
    burst->Duration = duration;
    burst->Count = count;
    burst->Run();
}

CoinEffects SetUpGameEffects(Scene& scene, const GameEffectsParts& parts) {
    SlotMachine& machine = parts.machine;
    SceneObject* root = B::Node(scene.Root(), "CoinEffects");
    const CoinEffects fx = BuildCoinEffects(*root, &parts.showerObject, &parts.burstObject);
    machine.hud.fxCoin = fx.shower->GetObject();
    if (machine.hud.effectWin.empty()) {
        machine.hud.effectWin.push_back(fx.burst->GetObject());
    } else {
        machine.hud.effectWin[0] = fx.burst->GetObject();
    }

    const Ref<Text> from(&parts.winLabel);
    const Ref<Text> to(&parts.moneyLabel);
    machine.coinShower = Bind(fx.shower, [from, to, fx](CoinFly&, float seconds) {
        const Text* win = from.Get();
        const Text* money = to.Get();
        ShowerCoins(fx, CanvasCentre(win ? win->GetObject() : nullptr),
                    CanvasCentre(money ? money->GetObject() : nullptr), seconds);
    });
    machine.jackpotBurst = [](SceneObject& effect, float duration, int count) {
        CoinEffects on;
        on.burst = effect.GetComponent<BurstEmitter>();
        BurstCoins(on, duration, count);
    };

    // The big-win panel drops its coins and lights its title while it is open.
    CoinDrop* drop = fx.drop.Get();
    drop->fxTitleObject = B::Picture(&parts.bigWinTitle, "TitleGlow", {{0, 0}, {380, 110}},
                                     UiSkin::Glow(190, 56, UiSkin::kGold))
                              ->GetObject();
    EnableHook* hook = parts.bigWin.AddComponent<EnableHook>();
    const Ref<SceneObject> panelRef(&parts.bigWin);
    hook->onEnable = Bind(fx.drop, [panelRef](CoinDrop& d) {
        const SceneObject* p = panelRef.Get();
        const Scene* s = d.Obj().GetScene();
        if (p && s) {
            const Vector2 centre = CanvasCentre(p);
            d.Obj().SetWorldPosition(CanvasToWorld(*s, {centre.x, centre.y - 95}));
        }
        d.ShowMotion();
    });
    hook->onDisable = Bind(fx.drop, [](CoinDrop& d) {
        d.StopMotion();
        d.DisplayFxTitle(false);
    });
    return fx;
}

}  // namespace nl
