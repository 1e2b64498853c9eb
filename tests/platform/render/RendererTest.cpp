// The renderer on the software surface: what lands where, what is hidden, and in which order.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/render/HeadlessRenderer.h"
#include "platform/render/ScreenFixture.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ClipRect.h"
#include "platform/ui/Image.h"
#include "platform/ui/LineRenderer.h"
#include "platform/ui/SpriteRenderer.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"

namespace nl {
namespace {

using test::AnyPixel;
using test::At;
using test::Near;
using test::PixelBox;
using test::Rgb;

constexpr Rgb kBackground{0, 0, 0};
constexpr uint32_t kRed = 0xFF2020FF;
constexpr uint32_t kGreen = 0x20FF20FF;
constexpr uint32_t kBlue = 0x2020FFFF;

class RendererTest : public testing::Test {
protected:
    void SetUp() override {
        renderer = std::make_unique<HeadlessRenderer>(800, 480);
        ASSERT_TRUE(renderer->IsReady());
        std::string error;
        ASSERT_TRUE(renderer->Fonts().LoadFile(FontCache::kDefaultFontFile, &error)) << error;
        scene = engine.ActiveScene();
        SceneObject* cameraObject = scene->CreateObject("Camera");
        camera = cameraObject->AddComponent<Camera>();
        camera->orthographicSize = 5;  // 48 pixels per unit on 480 rows
        camera->backgroundColor = {0, 0, 0, 1};
    }

    Picture Shot(const std::string& artifact = "") {
        renderer->Draw(engine);
        std::optional<Picture> picture = renderer->ReadPixels();
        EXPECT_TRUE(picture.has_value());
        if (!picture) {
            return Picture(1, 1);
        }
        if (!artifact.empty()) {
            test::KeepArtifact(*picture, artifact);
        }
        return *picture;
    }

    SpriteRenderer* Sprite(const char* name, Vector3 at, uint32_t colour, int w = 100, int h = 100,
                           SceneObject* parent = nullptr) {
        SceneObject* o = parent ? parent->CreateChild(name) : scene->CreateObject(name);
        o->localPosition = at;
        SpriteRenderer* r = o->AddComponent<SpriteRenderer>();
        r->sprite = test::SolidSprite(w, h, colour);
        return r;
    }

    SceneObject* Canvas(int order = Canvas::kDefaultOrder) {
        SceneObject* c = scene->CreateObject("Canvas");
        c->AddComponent<UiRect>()->size = {800, 480};
        c->AddComponent<nl::Canvas>()->sortingOrder = order;
        return c;
    }

    Image* Box(SceneObject* parent, const char* name, Vector2 at, Vector2 size, Color color) {
        SceneObject* o = parent->CreateChild(name);
        o->localPosition = {at.x, at.y, 0};
        o->AddComponent<UiRect>()->size = size;
        Image* image = o->AddComponent<Image>();
        image->color = color;
        return image;
    }

    // Screen pixel of a world point under the test camera (centre at the origin).
    static int Sx(float wx) { return static_cast<int>(400 + wx * 48); }
    static int Sy(float wy) { return static_cast<int>(240 - wy * 48); }

    Engine engine;
    std::unique_ptr<HeadlessRenderer> renderer;
    Scene* scene = nullptr;
    Camera* camera = nullptr;
};

TEST_F(RendererTest, WorldSpritesGoThroughTheCameraWithTheirTransform) {
    camera->GetObject()->localPosition = {2, 1, -10};
    Sprite("Plain", {2, 1, 0}, kRed);  // 1 x 1 unit at the view's centre
    Sprite("Wide", {-2, 1, 0}, kGreen)->GetObject()->localScale = {3, 1, 1};  // 3 x 1 units
    SpriteRenderer* turned = Sprite("Turned", {5, 1, 0}, kBlue, 200, 50);     // 2 x 0.5 units...
    turned->GetObject()->localEulerAngles = {0, 0, 90};                       // ...standing up
    const Picture p = Shot("renderer_world");

    EXPECT_TRUE(Near(At(p, 400, 240), {255, 32, 32})) << test::Describe(At(p, 400, 240));
    EXPECT_TRUE(Near(At(p, 400 + 40, 240), kBackground));
    // The wide one spans 1.5 units either side of its centre, 4 units left of the view's centre.
    EXPECT_TRUE(Near(At(p, 400 - 4 * 48 - 60, 240), {32, 255, 32}));
    EXPECT_TRUE(Near(At(p, 400 - 4 * 48 + 60, 240), {32, 255, 32}));
    EXPECT_TRUE(Near(At(p, 400 - 4 * 48 + 84, 240), kBackground));
    // Turned a quarter: one unit tall, a quarter unit wide.
    EXPECT_TRUE(Near(At(p, 400 + 3 * 48, 240 - 40), {32, 32, 255}));
    EXPECT_TRUE(Near(At(p, 400 + 3 * 48 + 30, 240), kBackground));
}

// An upright sprite's picture shows how its object is turned (a coin's spin frames): it is
// copied at its object's place and scale as if the object were not turned, while what hangs
// under the object still turns with it.
TEST_F(RendererTest, AnUprightSpriteIsCopiedWithoutItsObjectsTurnButItsChildrenKeepIt) {
    SpriteRenderer* upright = Sprite("Upright", {-3, 0, 0}, kBlue, 200, 50);  // 2 x 0.5 units
    upright->upright = true;
    SceneObject* o = upright->GetObject();
    o->localEulerAngles = {0, 0, 90};  // would stand up
    o->localScale = {1.5f, 1, 1};
    Sprite("Child", {1, 0, 0}, kRed, 20, 20, o);  // turned with its parent: 1.5 units above it
    const Picture p = Shot("renderer_upright");

    EXPECT_TRUE(Near(At(p, Sx(-3 + 1.4f), Sy(0)), {32, 32, 255})) << "three units wide, lying";
    EXPECT_TRUE(Near(At(p, Sx(-3 - 1.4f), Sy(0)), {32, 32, 255}));
    EXPECT_TRUE(Near(At(p, Sx(-3 + 1.6f), Sy(0)), kBackground));
    EXPECT_TRUE(Near(At(p, Sx(-3), Sy(0.4f)), kBackground));
    EXPECT_TRUE(Near(At(p, Sx(-3), Sy(1.5f)), {255, 32, 32}));
    EXPECT_EQ(renderer->Stats().sprites, 2);
    EXPECT_EQ(renderer->Stats().spriteBatches, 1) << "only the child is drawn turned";
}

TEST_F(RendererTest, SortingOrderDecidesWhatIsOnTopAndCanvasesTakePart) {
    SpriteRenderer* low = Sprite("Low", {0, 0, 0}, kBlue);
    SpriteRenderer* high = Sprite("High", {0, 0, 0}, kRed);
    high->sortingOrder = 5;
    low->sortingOrder = 1;
    // The high one comes first in the hierarchy and still draws on top.
    high->GetObject()->SetSiblingIndex(0);
    Box(Canvas(-10), "Backdrop", {0, 0}, {800, 480}, {0.1f, 0.6f, 0.1f, 1});
    Box(Canvas(), "Badge", {100, 0}, {40, 40}, {1, 1, 0, 1});
    // An overlay badge over the sprite's right part.
    Box(Canvas(), "Over", {20, 0}, {10, 10}, {1, 0, 1, 1});
    const Picture p = Shot("renderer_order");

    EXPECT_TRUE(Near(At(p, 400 - 10, 240), {255, 32, 32}));
    EXPECT_TRUE(Near(At(p, 400 + 20, 240), {255, 0, 255}));
    EXPECT_TRUE(Near(At(p, 400 + 100, 240), {255, 255, 0}));
    EXPECT_TRUE(Near(At(p, 100, 100), {26, 153, 26}));  // the backdrop canvas is under the world
}

TEST_F(RendererTest, ClipRectanglesHideWhatFallsOutside) {
    SceneObject* window = scene->CreateObject("Window");
    window->AddComponent<ClipRect>()->size = {2, 2};        // world units around the origin
    Sprite("Inside", {1, 0, 0}, kGreen, 400, 400, window);  // 4 x 4 units from -1 to 3
    SceneObject* canvas = Canvas();
    Image* panel = Box(canvas, "Panel", {-200, 100}, {100, 100}, {0, 0, 0, 0});
    panel->GetObject()->AddComponent<ClipRect>();
    Box(panel->GetObject(), "Long", {100, 0}, {300, 40}, {1, 1, 1, 1});  // from -250 to 50 of the panel's x
    const Picture p = Shot("renderer_clip");

    EXPECT_TRUE(Near(At(p, Sx(0.5f), Sy(0)), {32, 255, 32}));
    EXPECT_TRUE(Near(At(p, Sx(1.5f), Sy(0)), kBackground));  // inside the sprite, outside the clip
    EXPECT_TRUE(Near(At(p, Sx(0.5f), Sy(1.5f)), kBackground));
    const CanvasViewport v = renderer->Viewport();
    const Vector2 in = v.CanvasToScreen({-160, 100});
    const Vector2 out = v.CanvasToScreen({-120, 100});
    EXPECT_TRUE(Near(At(p, int(in.x), int(in.y)), {255, 255, 255}));
    EXPECT_TRUE(Near(At(p, int(out.x), int(out.y)), kBackground));
}

TEST_F(RendererTest, LinesAreDrawnWithTheirWidth) {
    SceneObject* o = scene->CreateObject("Line");
    LineRenderer* line = o->AddComponent<LineRenderer>();
    line->points = {{-4, -3, 0}, {4, -3, 0}};
    line->startWidth = line->endWidth = 0.5f;  // 24 pixels
    line->color = {0.2f, 0.4f, 1, 1};
    SceneObject* local = scene->CreateObject("Local");
    local->localPosition = {0, 2, 0};
    LineRenderer* up = local->AddComponent<LineRenderer>();
    up->useWorldSpace = false;
    up->points = {{0, 0, 0}, {0, 1, 0}};
    up->color = {1, 1, 1, 1};
    const Picture p = Shot("renderer_lines");

    EXPECT_TRUE(Near(At(p, Sx(0), Sy(-3) + 9), {51, 102, 255}));
    EXPECT_TRUE(Near(At(p, Sx(0), Sy(-3) + 16), kBackground));
    EXPECT_TRUE(Near(At(p, Sx(-4.5f), Sy(-3)), kBackground));
    EXPECT_TRUE(Near(At(p, Sx(0), Sy(2.5f)), {255, 255, 255}));  // local points follow the object
    EXPECT_TRUE(Near(At(p, Sx(0), Sy(1.5f)), kBackground));
}

TEST_F(RendererTest, FillAmountsShowTheRightPartOfAnImage) {
    SceneObject* canvas = Canvas();
    struct Case {
        Image::FillMethod method;
        float amount;
        Vector2 at;
        Vector2 shown;   // canvas offsets from the box centre that must be drawn
        Vector2 hidden;  // and that must not
    };
    const Case cases[] = {
        {Image::FillMethod::Horizontal, 0.25f, {-200, 150}, {-80, 0}, {10, 0}},
        {Image::FillMethod::Vertical, 0.5f, {0, 150}, {0, -40}, {0, 40}},
        {Image::FillMethod::Radial360, 0.25f, {200, 150}, {40, 40}, {-40, -40}},
        {Image::FillMethod::Radial360, 0.75f, {200, -50}, {-40, -40}, {-40, 40}},
        {Image::FillMethod::None, 0.0f, {-200, -50}, {40, 40}, {150, 0}},  // no fill method: whole
    };
    for (const Case& c : cases) {
        Image* image = Box(canvas, "Bar", c.at, {200, 100}, {1, 0.5f, 0, 1});
        image->fillMethod = c.method;
        image->SetFillAmount(c.amount);
    }
    const Picture p = Shot("renderer_fill");
    const CanvasViewport v = renderer->Viewport();
    for (const Case& c : cases) {
        const Vector2 shown = v.CanvasToScreen(c.at + c.shown);
        const Vector2 hidden = v.CanvasToScreen(c.at + c.hidden);
        EXPECT_TRUE(Near(At(p, int(shown.x), int(shown.y)), {255, 128, 0}))
            << int(c.method) << " " << c.amount;
        EXPECT_TRUE(Near(At(p, int(hidden.x), int(hidden.y)), kBackground))
            << int(c.method) << " " << c.amount;
    }
}

TEST_F(RendererTest, TextIsDrawnInItsBoxInTheColoursOfItsMarkUp) {
    SceneObject* canvas = Canvas();
    SceneObject* label = canvas->CreateChild("Label");
    label->AddComponent<UiRect>()->size = {400, 60};
    Text* text = label->AddComponent<Text>();
    text->fontSize = 40;
    text->text = "<color=#FF3030>RRRRR</color><color=#30FF30>GGGGG</color>";
    SceneObject* left = canvas->CreateChild("Left");
    left->localPosition = {0, -120, 0};
    left->AddComponent<UiRect>()->size = {600, 40};
    Text* leftText = left->AddComponent<Text>();
    leftText->align = Text::Align::Left;
    leftText->text = "left";
    const Picture p = Shot("renderer_text");
    const CanvasViewport v = renderer->Viewport();

    auto reddish = [](Rgb c) { return c.r > 180 && c.g < 90; };
    auto greenish = [](Rgb c) { return c.g > 180 && c.r < 90; };
    auto lit = test::DifferentFrom(kBackground);
    EXPECT_TRUE(AnyPixel(p, test::CanvasBox(v, -120, 0, 160, 60), reddish));
    EXPECT_FALSE(AnyPixel(p, test::CanvasBox(v, -120, 0, 160, 60), greenish));
    EXPECT_TRUE(AnyPixel(p, test::CanvasBox(v, 120, 0, 160, 60), greenish));
    EXPECT_FALSE(AnyPixel(p, test::CanvasBox(v, 0, 60, 800, 40), lit));  // nothing above the box
    // Left alignment: the word starts at the box's left edge and ends well before its middle.
    EXPECT_TRUE(AnyPixel(p, test::CanvasBox(v, -280, -120, 40, 40), lit));
    EXPECT_FALSE(AnyPixel(p, test::CanvasBox(v, 0, -120, 300, 40), lit));
}

TEST_F(RendererTest, LongTextWrapsAtTheWidthOfItsBox) {
    SceneObject* canvas = Canvas();
    SceneObject* label = canvas->CreateChild("Label");
    label->AddComponent<UiRect>()->size = {120, 100};
    Text* text = label->AddComponent<Text>();
    text->fontSize = 20;
    text->text = "one two three four five six seven";  // four lines of about 23 units
    const Picture p = Shot("renderer_wrap");
    const CanvasViewport v = renderer->Viewport();
    auto lit = test::DifferentFrom(kBackground);
    EXPECT_FALSE(AnyPixel(p, test::CanvasBox(v, -160, 0, 190, 100), lit));  // nothing beside the box
    EXPECT_FALSE(AnyPixel(p, test::CanvasBox(v, 160, 0, 190, 100), lit));
    EXPECT_TRUE(AnyPixel(p, test::CanvasBox(v, 0, 36, 120, 10), lit));  // the first line and the last
    EXPECT_TRUE(AnyPixel(p, test::CanvasBox(v, 0, -36, 120, 10), lit));
}

TEST_F(RendererTest, InactiveObjectsAndDisabledComponentsDrawNothing) {
    Sprite("Hidden", {-3, 0, 0}, kRed)->GetObject()->SetActive(false);
    Sprite("Off", {0, 0, 0}, kRed)->SetEnabled(false);
    Sprite("Invisible", {3, 0, 0}, kRed)->visible = false;
    SceneObject* canvas = Canvas();
    Box(canvas, "Box", {0, 150}, {100, 50}, {1, 1, 1, 1})->SetEnabled(false);
    SceneObject* parent = canvas->CreateChild("Parent");
    parent->SetActive(false);
    Box(parent, "Child", {0, -150}, {100, 50}, {1, 1, 1, 1});
    const Picture p = Shot();
    EXPECT_FALSE(AnyPixel(p, {0, 0, p.width, p.height}, test::DifferentFrom(kBackground, 8)));
}

// A wide output widens the canvas up to 1040 units (a 16:9 screen shows no bars); a wider one
// gets bars beside the widest canvas; a tall one a portrait canvas 800 units wide.
TEST_F(RendererTest, TheCanvasKeepsItsAspectWithBarsBesideIt) {
    EXPECT_EQ(CanvasViewport::CanvasFor(1920, 1080), (Vector2{853, 480}));
    EXPECT_EQ(CanvasViewport::CanvasFor(800, 480), (Vector2{800, 480}));
    EXPECT_EQ(CanvasViewport::CanvasFor(1024, 768), (Vector2{800, 480}));  // 4:3: bars above and below
    EXPECT_EQ(CanvasViewport::CanvasFor(390, 844), (Vector2{800, 1731}));
    EXPECT_EQ(CanvasViewport::CanvasFor(768, 1024), (Vector2{800, 1400}));  // bars beside
    EXPECT_EQ(CanvasViewport::CanvasFor(300, 1000), (Vector2{800, 1800}));  // bars above and below

    ASSERT_TRUE(renderer->Resize(1200, 480));
    renderer->barColor = {0.5f, 0, 0, 1};
    Box(Canvas(), "Edge", {-515, 0}, {10, 480}, {1, 1, 1, 1});
    Sprite("Middle", {0, 0, 0}, kGreen);
    const Picture p = Shot("renderer_letterbox");
    EXPECT_TRUE(Near(At(p, 40, 240), {128, 0, 0}));  // the bar
    EXPECT_TRUE(Near(At(p, 1160, 10), {128, 0, 0}));
    EXPECT_TRUE(Near(At(p, 84, 240), {255, 255, 255}));  // the canvas's left edge at x = 80
    EXPECT_TRUE(Near(At(p, 95, 240), kBackground));
    EXPECT_TRUE(Near(At(p, 600, 240), {32, 255, 32}));  // the world's centre in the middle
}

TEST_F(RendererTest, ButtonsLookPressedAndDisabled) {
    SceneObject* canvas = Canvas();
    Image* normal = Box(canvas, "Normal", {-200, 0}, {80, 80}, {1, 1, 1, 1});
    Image* pressed = Box(canvas, "Pressed", {0, 0}, {80, 80}, {1, 1, 1, 1});
    Image* disabled = Box(canvas, "Disabled", {200, 0}, {80, 80}, {1, 1, 1, 1});
    normal->GetObject()->AddComponent<Button>();
    pressed->GetObject()->AddComponent<Button>()->PointerDown();
    disabled->GetObject()->AddComponent<Button>()->interactable = false;
    const Picture p = Shot("renderer_buttons");
    const Rgb a = At(p, 200, 240);
    const Rgb b = At(p, 400, 240);
    const Rgb c = At(p, 600, 240);
    EXPECT_TRUE(Near(a, {255, 255, 255}, 2));
    EXPECT_LT(b.r, a.r - 30) << test::Describe(b);
    EXPECT_LT(c.r, b.r) << test::Describe(c);
}

// Rotated sprites go to SDL in batches of one texture and one clip. A batch must end where
// another texture, a clip, a plain copy or a canvas comes between, or the later sprite would
// land under the earlier one.
TEST_F(RendererTest, BatchedRotatedSpritesKeepTheirOrderAndClipsAndPixels) {
    const SpritePtr red = test::SolidSprite(100, 100, kRed);
    const SpritePtr green = test::SolidSprite(100, 100, kGreen);
    auto turned = [&](const char* name, Vector3 at, const SpritePtr& sprite, SceneObject* parent = nullptr) {
        SceneObject* o = parent ? parent->CreateChild(name) : scene->CreateObject(name);
        o->localPosition = at;
        o->localEulerAngles = {40, 0, 30};  // tilted and turned: two triangles, not a copy
        o->AddComponent<SpriteRenderer>()->sprite = sprite;
        return o;
    };
    turned("Red1", {-4, 0, 0}, red);
    turned("Red2", {-3.6f, 0.3f, 0}, red);
    turned("Green", {-3.2f, 0, 0}, green);
    turned("Red3", {-2.8f, 0, 0}, red);  // over the green one, though the red batch came first
    SceneObject* window = scene->CreateObject("Window");
    window->localPosition = {-1, 0, 0};
    window->AddComponent<ClipRect>()->size = {0.5f, 2};
    turned("RedClipped", {0, 0, 0}, red, window);  // cut to the window's half unit
    SpriteRenderer* plain = Sprite("Plain", {1.2f, 0, 0}, kGreen);
    plain->sprite = green;
    turned("RedOverPlain", {1.6f, 0, 0}, red);
    Box(Canvas(0), "Badge", {120, 0}, {40, 40}, {1, 1, 0, 1});  // at the sprites' order: drawn in turn
    turned("RedOverBadge", {2.9f, 0, 0}, red);

    Shot();  // the first frame draws without the resampled copies that the next ones use
    renderer->batchSprites = false;
    const Picture oneByOne = Shot("renderer_batches_off");
    EXPECT_EQ(renderer->Stats().spriteBatches, 7);
    renderer->batchSprites = true;
    const Picture batched = Shot("renderer_batches");
    EXPECT_EQ(renderer->Stats().spriteBatches, 6);  // the first two red ones share a call
    EXPECT_EQ(renderer->Stats().sprites, 8);
    EXPECT_TRUE(batched.rgba == oneByOne.rgba) << "batching changed the pixels";

    constexpr Rgb kRedish{255, 32, 32};
    EXPECT_TRUE(Near(At(batched, Sx(-2.95f), Sy(0)), kRedish));  // the third red over the green
    EXPECT_TRUE(Near(At(batched, Sx(-1.1f), Sy(0)), kRedish));   // inside the window
    EXPECT_TRUE(Near(At(batched, Sx(-0.6f), Sy(0)), kBackground));
    EXPECT_TRUE(Near(At(batched, Sx(1.45f), Sy(0)), kRedish));  // over the plain green copy
    EXPECT_TRUE(Near(At(batched, Sx(2.7f), Sy(0)), kRedish));   // over the badge
    EXPECT_TRUE(Near(At(batched, Sx(2.3f), Sy(0)), {255, 255, 0}));
}

TEST_F(RendererTest, APictureDrawnSmallerForTwoFramesGetsASmoothCopy) {
    Picture checker(64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            checker.SetPixel(x, y, (x + y) % 2 ? 0xFFFFFFFF : 0x000000FF);
        }
    }
    SpritePtr sprite = Sprite::FromPicture("checker", std::make_shared<const Picture>(std::move(checker)));
    SceneObject* o = scene->CreateObject("Checker");
    SpriteRenderer* r = o->AddComponent<SpriteRenderer>();
    r->sprite = sprite;
    sprite->pixelsPerUnit = 64.0f / (32.0f / 48.0f);  // 32 pixels on the screen

    auto extreme = [](Rgb c) { return c.r < 40 || c.r > 215; };
    const PixelBox middle{400 - 8, 240 - 8, 16, 16};
    const Picture first = Shot();
    EXPECT_TRUE(test::AllPixels(first, middle, extreme));  // picked pixels: black or white
    const Picture second = Shot();
    EXPECT_TRUE(test::AllPixels(second, middle, [](Rgb c) { return c.r > 90 && c.r < 165; }))
        << test::Describe(At(second, 400, 240));  // averaged: grey
}

// An opaque picture (a background) drawn a little larger, as a 720-row background fills 768: its
// resampled copy keeps every colour where the picture is flat, and blends only across an edge.
TEST_F(RendererTest, AnOpaquePictureDrawnLargerKeepsItsColours) {
    Picture halves(60, 40);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 60; ++x) {
            halves.SetPixel(x, y, x < 30 ? 0x3366CCFF : 0xCC8833FF);
        }
    }
    SpritePtr sprite = Sprite::FromPicture("halves", std::make_shared<const Picture>(std::move(halves)));
    SceneObject* o = scene->CreateObject("Halves");
    o->AddComponent<SpriteRenderer>()->sprite = sprite;
    sprite->pixelsPerUnit = 40.0f / (45.0f / 48.0f);  // 40 rows drawn as 45
    Shot();
    const Picture grown = Shot();
    // 60 x 40 drawn as about 67 x 45 around the middle of the screen.
    EXPECT_TRUE(test::Near(At(grown, 400 - 20, 240), {0x33, 0x66, 0xCC}, 3))
        << test::Describe(At(grown, 380, 240));
    EXPECT_TRUE(test::Near(At(grown, 400 + 20, 240), {0xCC, 0x88, 0x33}, 3))
        << test::Describe(At(grown, 420, 240));
    EXPECT_TRUE(test::Near(At(grown, 400 - 20, 240 - 20), {0x33, 0x66, 0xCC}, 3));
    EXPECT_TRUE(test::Near(At(grown, 400 + 20, 240 + 20), {0xCC, 0x88, 0x33}, 3));
}

}  // namespace
}  // namespace nl

namespace nl {
namespace {

TEST_F(RendererTest, AbsurdValuesInTheSceneDrawNothingAndBreakNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Sprite("Huge", {0, 0, 0}, kRed)->GetObject()->localScale = {1e30f, 1e30f, 1};
    Sprite("Lost", {nan, 0, 0}, kRed);
    Sprite("Turned", {1e20f, 0, 0}, kRed)->GetObject()->localEulerAngles = {0, 0, 30};
    SpriteRenderer* empty = Sprite("Empty", {0, 0, 0}, kRed);
    empty->sprite = Sprite::FromPicture("empty", std::make_shared<const nl::Picture>());
    SpriteRenderer* flat = Sprite("Flat", {0, 0, 0}, kRed);
    flat->sprite->pixelsPerUnit = 0;
    LineRenderer* line = scene->CreateObject("Line")->AddComponent<LineRenderer>();
    line->points = {{0, 0, 0}, {nan, 1, 0}, {1e30f, 0, 0}};
    line->startWidth = 1e30f;
    SceneObject* canvas = Canvas();
    Box(canvas, "Wide", {0, 0}, {1e30f, 1e30f}, {1, 0, 0, 1})->fillMethod = Image::FillMethod::Radial360;
    SceneObject* label = canvas->CreateChild("Label");
    label->AddComponent<UiRect>()->size = {200, 50};
    Text* text = label->AddComponent<Text>();
    text->fontSize = std::numeric_limits<int>::max();
    text->text = "big";
    Image* fill = Box(canvas, "Fill", {0, 0}, {10, 10}, {1, 0, 0, 1});
    fill->fillMethod = Image::FillMethod::Horizontal;
    fill->fillAmount = nan;
    const Picture p = Shot();
    // Only the text may show (at the largest size drawn); no sprite, line or box painted red.
    EXPECT_FALSE(AnyPixel(p, {0, 0, p.width, p.height}, [](Rgb c) { return c.r > 200 && c.g < 60; }));
}

}  // namespace
}  // namespace nl
