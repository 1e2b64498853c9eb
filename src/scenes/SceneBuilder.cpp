/*
 * Turns single calls into placed, dressed scene objects and finds the interface's pictures and
 * sounds. Most makers are layered: Node creates and places a child, Element gives it a box, and
 * labels, pictures, panels and buttons add their components to an Element. Bundle lookups go
 * through the AssetBundleController instance and give null when there is none, so callers can fall
 * back to a drawn picture or go without a sound. Nothing is kept here between calls.
 */
#include "scenes/SceneBuilder.h"

#include <optional>
#include <utility>

#include "content/AssetBundleController.h"
#include "platform/assets/ContentBundle.h"
#include "platform/assets/Resources.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Ref.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Template.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/UiRect.h"
#include "scenes/ScreenLayout.h"
#include "scenes/UiSkin.h"

namespace nl {

SceneObject* SceneBuilder::Node(SceneObject* parent, std::string name, Vector3 position) {
    SceneObject* o = parent->CreateChild(std::move(name));
    o->localPosition = position;
    return o;
}

// The box is laid out around its pivot: at (10, 20) with size 100 x 30 and the default pivot, it
// spans x from -40 to 60 and y from 5 to 35.
SceneObject* SceneBuilder::Element(SceneObject* parent, std::string name, UiBox box) {
    SceneObject* o = Node(parent, std::move(name), {box.at.x, box.at.y, 0});
    UiRect* rect = o->AddComponent<UiRect>();
    rect->size = box.size;
    rect->pivot = box.pivot;
    return o;
}

SceneObject* SceneBuilder::RootCanvas(Scene& scene) {
    SceneObject* canvas = scene.CreateObject("Canvas");
    Box(*canvas, {UiRect::kCanvasWidth, UiRect::kCanvasHeight});
    return FullScreen(canvas);
}

SceneObject* SceneBuilder::FullScreen(SceneObject* element) {
    ScreenLayout::Of(*element).Fill(element);
    return element;
}

// Adds a new UiRect without looking for one, so it is meant for objects that have none yet, not
// for those made by Element.
UiRect* SceneBuilder::Box(SceneObject& o, Vector2 size) {
    UiRect* rect = o.AddComponent<UiRect>();
    rect->size = size;
    return rect;
}

Text* SceneBuilder::AddText(SceneObject& o, std::string text, TextStyle style) {
    Text* t = o.AddComponent<Text>();
    t->text = std::move(text);
    t->fontSize = style.size;
    t->color = style.color;
    t->align = style.align;
    return t;
}

Image* SceneBuilder::AddImage(SceneObject& o, SpritePtr sprite, Color tint) {
    Image* image = o.AddComponent<Image>();
    image->sprite = std::move(sprite);
    image->color = tint;
    return image;
}

Text* SceneBuilder::Label(SceneObject* parent, std::string name, UiBox box, std::string text,
                          TextStyle style) {
    return AddText(*Element(parent, std::move(name), box), std::move(text), style);
}

Image* SceneBuilder::Picture(SceneObject* parent, std::string name, UiBox box, SpritePtr sprite, Color tint) {
    return AddImage(*Element(parent, std::move(name), box), std::move(sprite), tint);
}

SceneObject* SceneBuilder::Panel(SceneObject* parent, std::string name, UiBox box, PanelLook look) {
    SceneObject* o = Element(parent, std::move(name), box);
    AddImage(*o, std::move(look.picture), look.tint);
    o->AddComponent<Animator>();
    // Comes last, once the picture and the animator are in place; with the default look the panel
    // ends up inactive.
    o->SetActive(look.shown);
    return o;
}

Button* SceneBuilder::PushButton(SceneObject* parent, std::string name, UiBox box, SpritePtr face,
                                 std::string caption, TextStyle captionStyle) {
    SceneObject* o = Element(parent, std::move(name), box);
    AddImage(*o, std::move(face));
    Button* button = o->AddComponent<Button>();
    // Must stay the first child made, since CaptionOf takes child 0.
    Label(o, "Text", {{0, 0}, box.size}, std::move(caption), captionStyle);
    return button;
}

Button* SceneBuilder::ColourButton(SceneObject* parent, std::string name, UiBox box, Color colour,
                                   const std::string& caption, TextStyle captionStyle) {
    // A 160 x 44 box gets a 320 x 88 pixel face; fractions of a pixel are cut off.
    SpritePtr face =
        UiSkin::ButtonFace(static_cast<int>(box.size.x * 2), static_cast<int>(box.size.y * 2), colour);
    return PushButton(parent, std::move(name), box, std::move(face), "<b>" + caption + "</b>", captionStyle);
}

// Holds only for buttons made by PushButton whose children keep their order; moving the caption
// with DrawInOrder would make another child the answer.
SceneObject* SceneBuilder::CaptionOf(Button* button) {
    return button->GetObject()->Child(0);
}

Button* SceneBuilder::CloseButton(SceneObject* panel, UiBox box, SpritePtr face) {
    return PushButton(panel, "Close", box, std::move(face), "<b>X</b>", {.size = 18});
}

// `build` runs now for the placed entry and again for copies made from the recipe, so whatever it
// captures by reference must outlive this call. The name is copied for the child first because it
// is moved into the recipe afterwards.
SceneObject* SceneBuilder::ListEntry(SceneObject* list, std::string name,
                                     const std::function<void(SceneObject&)>& build, Template& recipe) {
    SceneObject* placed = list->CreateChild(name);
    build(*placed);
    recipe = Template(std::move(name), build);
    return placed;
}

void SceneBuilder::SendTrigger(Button* button, SceneObject* target, std::string trigger) {
    // The listener can outlive the target, so it holds a checked reference and not the bare
    // pointer. A click after the target is gone, or on a target without an animator, does nothing.
    Ref<SceneObject> ref(target);
    button->AddListener([ref, trigger = std::move(trigger)] {
        if (SceneObject* o = ref.Get()) {
            if (Animator* a = o->GetComponent<Animator>()) {
                a->SetTrigger(trigger);
            }
        }
    });
}

// Each object in turn moves to the last place under its own parent. With siblings A, B, C and the
// list {B, A}, the order becomes A, C, B and then C, B, A. Null and parentless entries are
// skipped.
void SceneBuilder::DrawInOrder(std::initializer_list<SceneObject*> objects) {
    for (SceneObject* o : objects) {
        if (o && o->Parent()) {
            o->SetSiblingIndex(static_cast<int>(o->Parent()->ChildCount()) - 1);
        }
    }
}

AudioSource* SceneBuilder::Sound(SceneObject* parent, std::string name, AudioClipPtr clip, bool loop) {
    AudioSource* s = Node(parent, std::move(name))->AddComponent<AudioSource>();
    s->clip = std::move(clip);
    s->loop = loop;
    return s;
}

SpritePtr SceneBuilder::UiPicture(const std::string& path) {
    AssetBundleController* content = AssetBundleController::Instance;
    if (content == nullptr) {
        return nullptr;
    }
    std::optional<std::vector<SpritePtr>> sprites = content->GetSprites(path, true);
    // No result and an empty list both count as a missing picture.
    return sprites && !sprites->empty() ? sprites->front() : nullptr;
}

// `drawn` is made by the caller before this call, so its drawing is paid for even when the bundle
// has the picture. Where that matters, test the one-argument form first, as the reward wheel does.
SpritePtr SceneBuilder::UiPicture(const std::string& path, SpritePtr drawn) {
    SpritePtr art = UiPicture(path);
    return art ? art : drawn;
}

std::vector<SpritePtr> SceneBuilder::BuiltInAvatars() {
    std::vector<SpritePtr> avatars = Resources::LoadAll("avatars");
    // The drawn faces follow the order of kAvatarColours. Since stored numbers index this list,
    // reordering the colours would change the faces players see.
    if (avatars.empty()) {
        for (const Color colour : UiSkin::kAvatarColours) {
            avatars.push_back(UiSkin::ButtonFace(52, 52, colour));
        }
    }
    return avatars;
}

AudioClipPtr SceneBuilder::UiSound(const std::string& name) {
    const AssetBundleController* content = AssetBundleController::Instance;
    ContentBundle* ui = content ? content->bundleUI.get() : nullptr;
    if (!ui || name.empty()) {
        return nullptr;
    }
    // The closing dot ends the name: "wheel-spin" looks for "sounds/wheel-spin." and so passes
    // over "sounds/wheel-spin2.". The text may stand anywhere in the asset name, so leading
    // folders do no harm.
    const std::string wanted = "sounds/" + name + ".";
    for (const std::string& asset : ui->AssetNames()) {
        if (asset.find(wanted) != std::string::npos) {
            // An asset that matches but gives no clip is passed over, and the search goes on.
            if (AudioClipPtr clip = ui->LoadSound(asset)) {
                return clip;
            }
        }
    }
    return nullptr;
}

// Stops at the first gap: with 1, 2 and 4 present it returns two clips. Without a bundle the first
// lookup already fails and the list is empty.
std::vector<AudioClipPtr> SceneBuilder::UiSounds(const std::string& prefix) {
    std::vector<AudioClipPtr> clips;
    for (int i = 1;; ++i) {
        AudioClipPtr clip = UiSound(prefix + std::to_string(i));
        if (!clip) {
            return clips;
        }
        clips.push_back(std::move(clip));
    }
}

}  // namespace nl
