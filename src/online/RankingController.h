#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/UserRank.h"
#include "platform/assets/Sprite.h"
#include "platform/base/Picture.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Template.h"
#include "platform/net/WebRequest.h"

namespace nl {

class ItemRank;

// The leaderboard screen: it posts the player record, rebuilds the board from the server's
// rows, shows the player's own row, and lets the player pick a built-in avatar or upload a
// picture of their own. It tells every row it lists that it is the row's board.
class RankingController : public Component {
public:
    // The placed row template (hidden; its parent holds the rows) and the recipe of a copy.
    Ref<SceneObject> itemRank;
    Template itemRankRecipe;
    Ref<SceneObject> userRank;  // the player's own row, hidden until the player's row arrives
    // The placed avatar-picker cell (an Image with a Button, first child of its parent).
    Ref<SceneObject> itemAvatar;
    Template itemAvatarRecipe;
    std::vector<SpritePtr> avatar;  // the built-in avatars; a stored avatar number indexes this

    // Configuration from the scene set-up: the game server (scheme and host) and the game
    // identifier the records and pictures are kept under.
    std::string ServerBaseUrl;
    std::string gameID;

    void OnCreate() override;

    void ChangeAvatar(int index);
    // Choosing a picture on the device: nothing on a desktop.
    void SelectAvatar() {}
    // Reads a local picture file and uploads it, scaled, as the player's avatar.
    void LoadImage(const std::string& path);
    // The picture scaled so that its shorter side is 128 pixels; empty when it cannot be.
    static Picture Resize(const Picture& source);
    void UploadPNG(const Picture& tex);
    void GetData(const std::string& type);

    // The last board received.
    const std::vector<UserRank>& Board() const { return lstRank_; }
    // The rows currently listed (copies of the template), in order.
    std::vector<SceneObject*> Rows() const;

    // The routines behind the requests; a component's routines end with its object. A device
    // without a stored secret asks the server for one first (once at a time).
    Routine PostData(std::string type);
    Routine LoadImageRoutine(std::string path);
    Routine UploadRoutine(std::vector<uint8_t> jpeg);

private:
    // The row component of a row object, told that this is its board.
    ItemRank* RowOf(SceneObject* object);
    void BuildAvatarPicker();
    // The own row's name and picture editor closes: at the start, and once a picture is chosen.
    void CloseProfileEditor();
    void RebuildBoard(std::vector<UserRank> rows);
    // Asks the server for this device's secret unless one is stored, and stores the answer.
    Routine Register();

    std::vector<UserRank> lstRank_;
    WebRequestPtr registration_;  // the registration in flight, shared by the requests waiting on it
    bool registrationAnswered_ = false;
};

}  // namespace nl
