#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "model/UserRank.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/SceneObject.h"
#include "platform/net/WebRequest.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

namespace nl {

class RankingController;

// One row of the leaderboard, and the player's own row (which also carries the name editor).
class ItemRank : public Component {
public:
    Ref<RankingController> board;  // the board listing the row, which sets it
    Ref<Text> Name;
    Ref<Text> EXP;
    Ref<Text> Rank;
    Ref<Text> Level;
    Ref<Text> Credit;
    Ref<Image> Avatar;
    Ref<SceneObject> frameFire;  // optional: the top row's highlight
    Ref<SceneObject> updateObj;  // optional: the name-edit panel
    Ref<InputField> textUpdate;  // optional: the panel's name field

    // Fills the row from one board record. An open name editor stays open, with its text.
    void UpdateData(UserRank rank);
    // The edit panel's save button: keeps the typed name and sends it with "getrank". A name
    // that is empty once cleaned keeps the old one.
    void SaveUpdate();
    // The longest display name the game server takes, in code points.
    static constexpr size_t kMaxNameLength = 32;
    // A typed name as the game server takes it: no control characters, no blanks around it,
    // at most kMaxNameLength code points. Empty when nothing is left.
    static std::string DisplayName(std::string_view typed);
    // Downloads an uploaded avatar into Avatar; a failed download leaves the picture there.
    void GetAvatar(const std::string& avatar);

private:
    Routine DownloadAvatar(WebRequestPtr request, std::string avatar);
};

}  // namespace nl
