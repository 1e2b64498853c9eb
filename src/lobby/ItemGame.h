#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lobby/LobbyManager.h"
#include "platform/assets/ContentBundle.h"
#include "platform/base/Math.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace nl {

// One game of the lobby's list: its picture, a loading overlay whose fill shows the part of
// its bundle still to load, the play button (pressable once the bundle is ready) and an
// animated preview of the game's wilds. Each entry loads its own game's bundle through the
// bundle cache, so every entry shows its own game, and a game already downloaded is ready at once.
class ItemGame : public Component {
public:
    Ref<Image> loadState;     // loading overlay: the picture, filled by the part still to load
    Ref<Image> gameAvatar;    // the game's picture
    Ref<Button> play;         // starts the game
    Ref<SceneObject> unlock;  // level badge; its first child is a text
    Ref<Image> image;         // the animated preview (a GifImage on the same object)
    Ref<Text> title;          // the game's name; optional
    Ref<LobbyManager> lobby;  // enters the game; without it the game's scene opens at once
    // The content-list entry the scene set-up gives this item; UpdateData runs with it when
    // the item is first active (-1: the set-up calls UpdateData itself).
    int dataIndex = -1;

    void OnFirstActive() override;

    // Fills the entry from content-list entry `index` and starts loading its bundle.
    void UpdateData(int index);
    // Starts loading this entry's bundle; its progress reaches OnProgress.
    void LoadBundle();
    // The progress protocol of bundle loads: 0..1 is progress, exactly 1.1 means ready.
    void OnProgress(float p);
    // The play button's action: enters the game through the lobby (or, without one, selects
    // it and opens "Game").
    void Play();

    int Index() const { return index_; }
    const std::string& NameAsset() const { return nameAsset_; }
    bool Unlocked() const { return unlocked_; }
    // Why the game cannot be played, in the player's words, as its entry shows it; empty for
    // a playable game (or one still loading).
    const std::string& Problem() const { return problem_; }
    // What went wrong with the download ("DOWNLOAD STALLED"), shown in place of the game's
    // name while the play button reads RETRY; empty otherwise.
    const std::string& Failure() const { return failure_; }
    // The button's action after a failed download: fills the entry again, which loads again.
    void Retry();
    // The entry's own bundle once loaded.
    const ContentBundlePtr& Bundle() const { return bundle_; }

    // The preview's size for a first frame `textureHeight` pixels high.
    static Vector2 PreviewSize(int textureHeight);
    // The largest scale, up to `scale`, at which a box of `size` centred at `centre` lies inside
    // a box of `room` centred at the origin (0 when the centre is outside it). The preview is
    // drawn at this scale inside its card, whatever its shape.
    static float FitScale(Vector2 room, Vector2 centre, Vector2 size, float scale);
    // The sprites of `bundle` whose asset names contain `text` and not "avatar", in asset order.
    static std::vector<SpritePtr> Sprites(ContentBundle& bundle, const std::string& text);

private:
    Routine FetchBundle();
    void ShowPreview();
    void ShowProblem(const std::string& text);
    void ShowRetry(const std::string& text);
    // Scales the preview down to fit inside the entry's own box, when both have one.
    void FitPreview(SceneObject& preview, Vector2 size);

    std::string nameAsset_;
    std::string problem_;
    std::string failure_;
    std::string playCaption_;  // the play button's own caption, while it reads RETRY
    bool unlocked_ = false;
    bool hasPicture_ = false;  // the content list's entry brought a picture
    int index_ = -1;
    ContentBundlePtr bundle_;
    RoutineHandle fetch_;
    std::optional<Vector3> previewScale_;  // the set-up's scale of the preview: the most it is drawn at
};

}  // namespace nl
