#pragma once

#include <vector>

#include "model/OutcomeJournal.h"
#include "platform/assets/Sprite.h"
#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace nl {

// The lobby's golden eggs: each cracks in stages under the player's taps, and the last tap
// breaks it and shows a prize of 50 to 299 million coins, paid into the lobby balance two
// seconds later. The eggs not yet broken are kept in the store ("goldEggs": the count; older
// versions added the prize of an egg broken and not yet paid, which a start takes over), so they
// survive a restart and the panel opens again when the lobby starts. A broken egg is an entry of
// the outcome journal ("egg"), stored with the egg it uses up in one commit, shown, and paid and
// cleared in another: a kill neither loses its prize nor pays it twice, and a restart shows the
// same egg broken and pays it.
class GoldenEggs : public Component {
public:
    static GoldenEggs* Instance;
    static constexpr const char* kEggsKey = "goldEggs";
    static constexpr const char* kKind = "egg";

    std::vector<SpritePtr> sprites;        // the stages, whole to broken
    std::vector<AudioClipPtr> audioClips;  // the sound of each stage; a missing one is silent
    Ref<Image> egg;                        // carries the button; child 0 is the prize label
    Ref<Text> textCount;                   // eggs left; its parent is the badge
    Ref<Animator> animEGG;                 // the egg ("Open", "Close")
    Ref<Image> backdrop;                   // the object's own image, shown while open
    Ref<Animator> panel;                   // the panel ("Open", "Close")
    int eggCount = 0;                      // eggs not yet started
    int currentSP = 0;                     // the stage shown

    // Grants `count` eggs: kept at once, whether a lobby is open or not; an open lobby's
    // panel opens with them. The coin store grants through this.
    static void AddEggs(int count);
    // The eggs kept and not yet paid.
    static int StoredEggs();

    void OnCreate() override;
    void OnFirstActive() override;
    void OnDestroy() override;

    // Adds `count` eggs to the ones still to open and opens the panel.
    void OpenEGG(int count);
    // Brings up the next egg; nothing while one runs or none is left.
    void StartEGG();
    // One tap on the egg.
    void EggClick();
    void ChangeSprite(int index);

    bool Running() const { return running_; }
    // The prize of the egg broken last, in coins.
    int Prize() const { return prize_; }

private:
    struct Kept {
        int eggs = 0;
        int prizeMillions = 0;  // of the egg broken and not yet paid; 0: none
    };
    static Kept ReadKept();
    static void WriteKept(Kept kept);
    // An egg an older version broke and did not pay becomes a journal entry.
    static void TakeOverOldPrize();

    void ShowPanel();
    void ShowCount();
    void SetInteractable(bool on);
    void Step();
    void Break(int prizeMillions);
    void CollectPrize();
    int LastStage() const;

    OutcomeJournal journal_{kKind};
    int64_t entryId_ = 0;  // the broken egg's entry
    bool running_ = false;
    bool broken_ = false;
    int prize_ = 0;
};

}  // namespace nl
