#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/assets/Sprite.h"
#include "platform/audio/AudioClip.h"
#include "platform/base/Math.h"
#include "platform/ui/Text.h"

namespace nl {

class AudioSource;
class Button;
class Image;
class Scene;
class SceneObject;
class Template;
class UiRect;

// A canvas element's box: where it sits in its parent's space and how big it is, in canvas
// units (the 800 x 480 reference canvas, y up, origin at the centre). `pivot` is the point of
// the box that sits at `at`: (0, 0) its bottom-left corner, (0.5, 0.5) its centre.
struct UiBox {
    Vector2 at;
    Vector2 size{100, 30};
    Vector2 pivot{0.5f, 0.5f};
};

// How a label reads: font size in canvas units, colour, and where the text sits in its box.
struct TextStyle {
    int size = 20;
    Color color;
    Text::Align align = Text::Align::Center;
};

// How a panel looks and whether it shows when the scene starts. A panel without a picture
// draws its tint over its whole box (a fully transparent tint: it only groups its children).
struct PanelLook {
    SpritePtr picture;
    Color tint;
    bool shown = false;
};

// The one vocabulary the scene set-ups build with: every object is made here with its final
// box, look and texts given at the call, and the set-up keeps the pointers it gets back (as
// component fields or checked references, or handed on to the set-ups that add to the scene
// after it, as GameSceneParts) instead of finding objects again by name.
//
//   using B = SceneBuilder;
//   SceneObject* canvas = B::RootCanvas(scene);
//   SceneObject* store = B::Panel(canvas, "Store", {{0, 18}, {440, 270}}, {.picture = skin});
//   shop->price = B::Label(store, "Price", {{0, -90}, {200, 30}}, "", {.size = 18, .color = gold});
//   Button* buy = B::PushButton(store, "Buy", {{0, -120}, {120, 40}}, face, "<b>BUY</b>");
//   buy->AddListener(Bind(shop, &Shop::Buy));
//   B::SendTrigger(B::CloseButton(store, {{190, 105}, {40, 40}}, closeFace), store, "Close");
//
// Names matter only where the game reads them: controls are driven by name in headless runs,
// and the texts under a button are named "Text". Pictures are shared sprites (UiSkin's or a
// bundle's); nothing here copies them.
class SceneBuilder {
public:
    // --- objects
    // A node without a box: world objects, groups, holders of sounds or markers.
    static SceneObject* Node(SceneObject* parent, std::string name, Vector3 position = {});
    // A canvas element: a node placed by its box.
    static SceneObject* Element(SceneObject* parent, std::string name, UiBox box);
    // The scene's root canvas, as large as the canvas shown.
    static SceneObject* RootCanvas(Scene& scene);
    // Makes an element cover the whole canvas whatever its shape (landscape or portrait:
    // backgrounds, dimmers); returns it.
    static SceneObject* FullScreen(SceneObject* element);
    // Gives an existing object (a template's root, say) a box of `size`; it keeps its position.
    static UiRect* Box(SceneObject& o, Vector2 size);

    // --- what an element shows
    static Text* Label(SceneObject* parent, std::string name, UiBox box, std::string text,
                       TextStyle style = {});
    static Image* Picture(SceneObject* parent, std::string name, UiBox box, SpritePtr sprite,
                          Color tint = {});
    // A panel: a picture (or a tint) with an animator, so "Open"/"Close" and "Show"/"Hide"
    // make it appear and disappear.
    static SceneObject* Panel(SceneObject* parent, std::string name, UiBox box, PanelLook look = {});
    // A button with its face and a caption child "Text" filling its box.
    static Button* PushButton(SceneObject* parent, std::string name, UiBox box, SpritePtr face,
                              std::string caption, TextStyle captionStyle = {});
    // A push button on the interface's drawn face in `colour` (UiSkin's, at twice the box's size)
    // with `caption` in bold.
    static Button* ColourButton(SceneObject* parent, std::string name, UiBox box, Color colour,
                                const std::string& caption, TextStyle captionStyle = {});
    // A button's caption (its first child, "Text"), for what goes beside or under it.
    static SceneObject* CaptionOf(Button* button);
    // The "X" button "Close" of a panel (still to be wired, e.g. by SendTrigger).
    static Button* CloseButton(SceneObject* panel, UiBox box, SpritePtr face);
    // The same components on an object that exists already.
    static Text* AddText(SceneObject& o, std::string text, TextStyle style = {});
    static Image* AddImage(SceneObject& o, SpritePtr sprite, Color tint = {});

    // --- lists
    // A list's entry built by `build` under `list` (the hidden template of the list) and the
    // recipe that builds its copies; returns the placed entry.
    static SceneObject* ListEntry(SceneObject* list, std::string name,
                                  const std::function<void(SceneObject&)>& build, Template& recipe);

    // --- behaviour
    // A click on `button` sends `trigger` to the animator of `target`, while `target` lives.
    static void SendTrigger(Button* button, SceneObject* target, std::string trigger);
    // Puts each object after its siblings, in the order given: the last one draws on top (and
    // is hit first).
    static void DrawInOrder(std::initializer_list<SceneObject*> objects);

    // --- interface pictures
    // The first picture of the interface bundle whose asset name contains `path`
    // ("lobby/logo"); none when the bundle or the picture is missing. A path ending in "."
    // ("pickbonus/chest-closed.") takes only the picture of that very name, not the frames
    // named after it ("chest-closed_01").
    static SpritePtr UiPicture(const std::string& path);
    // The same, else `drawn`: the interface's stand-in drawn in code.
    static SpritePtr UiPicture(const std::string& path, SpritePtr drawn);
    // The built-in avatars a stored avatar number indexes, in their order: the pictures of the
    // resources' "avatars" folder, else plain faces drawn in code.
    static std::vector<SpritePtr> BuiltInAvatars();

    // --- sounds
    // A sound source child playing `clip`.
    static AudioSource* Sound(SceneObject* parent, std::string name, AudioClipPtr clip, bool loop = false);
    // A sound of the interface bundle: its first asset "sounds/<name>.<extension>"; none when
    // the bundle or the sound is missing.
    static AudioClipPtr UiSound(const std::string& name);
    // The numbered interface sounds <prefix>1, <prefix>2, ... up to the first missing one.
    static std::vector<AudioClipPtr> UiSounds(const std::string& prefix);
};

}  // namespace nl
