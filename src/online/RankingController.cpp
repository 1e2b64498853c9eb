/*
 * Shows the leaderboard and sends the player's record and picture to the game server. Each
 * exchange runs as a routine that first waits for Register, so that a missing device secret is
 * asked for before the post goes out. A "getrank" reply is handed to RebuildBoard, which replaces
 * the listed rows and fills the player's own row. Both ways of choosing an avatar, a built-in
 * number or an uploaded file, end by storing "playerAvatar", closing the editor and sending
 * "getrank", so the board is drawn from the new state.
 */
#include "online/RankingController.h"

#include <cstdint>
#include <utility>

#include "online/GameServerClient.h"
#include "online/ItemRank.h"
#include "platform/base/Format.h"
#include "platform/base/Random.h"
#include "platform/core/Bind.h"
#include "platform/core/Engine.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

namespace nl {

namespace {

// The object's own Image wins; its children are searched only when it has none. Null comes back
// for a null object too, so callers test just the result.
Image* ImageOf(SceneObject* object) {
    if (object == nullptr) {
        return nullptr;
    }
    Image* image = object->GetComponent<Image>();
    return image != nullptr ? image : object->GetComponentInChildren<Image>(true);
}

Button* ButtonOf(SceneObject* object) {
    if (object == nullptr) {
        return nullptr;
    }
    Button* button = object->GetComponent<Button>();
    return button != nullptr ? button : object->GetComponentInChildren<Button>(true);
}

// A local path as a file:// address. Each byte that is not plain is percent-encoded, so a
// "#", "?" or "%" in a file name stays part of the path instead of starting a fragment or query.
std::string FileAddress(const std::string& path) {
    std::string out = "file://";
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        size_t end = slash == std::string::npos ? path.size() : slash;
        out += GameServerClient::EncodeSegment(std::string_view(path).substr(start, end - start));
        if (slash == std::string::npos) {
            break;
        }
        out += '/';
        start = slash + 1;
    }
    return out;
}

}  // namespace

// Sets the board on each lookup, so a row reached through here knows its board before it is used.
// Null when the object is null or has no ItemRank.
ItemRank* RankingController::RowOf(SceneObject* object) {
    ItemRank* row = object != nullptr ? object->GetComponent<ItemRank>() : nullptr;
    if (row != nullptr) {
        row->board = this;
    }
    return row;
}

void RankingController::OnCreate() {
    if (itemRank) {
        itemRank->SetActive(false);
    }
    if (userRank) {
        userRank->SetActive(false);
    }
    CloseProfileEditor();  // opened by the player only
    if (itemAvatar) {
        itemAvatar->SetActive(false);
    }
    BuildAvatarPicker();
    // "-1" is also what a missing entry reads as, so a player without an avatar gets a random one
    // here. That call also sends the first "getrank"; with an avatar stored, this method sends
    // nothing.
    if (Prefs::GetString("playerAvatar", "-1") == "-1") {
        ChangeAvatar(-1);
    }
}

void RankingController::BuildAvatarPicker() {
    if (!itemAvatar || !itemAvatarRecipe.IsSet()) {
        return;
    }
    SceneObject* parent = itemAvatar->Parent();
    for (const SpritePtr& picture : avatar) {
        SceneObject* copy = itemAvatarRecipe.Instantiate(parent);
        if (copy == nullptr) {
            return;
        }
        if (Image* image = ImageOf(copy)) {
            image->sprite = picture;
        }
        if (Button* button = ButtonOf(copy)) {
            // The cell's place among its siblings, behind the template, picks the picture.
            Ref<SceneObject> cell(copy);
            // Listeners that came with the copy are dropped, so a click runs only the one added
            // below.
            button->RemoveAllListeners();
            button->AddListener(Bind(this, [cell](RankingController& self) {
                if (cell) {
                    // The template is child 0, so the third copy has sibling index 3 and picks
                    // avatar[2]. Another child placed before the copies would shift every choice.
                    self.ChangeAvatar(cell->SiblingIndex() - 1);
                }
            }));
        }
        copy->SetActive(true);
    }
}

void RankingController::ChangeAvatar(int index) {
    if (index == -1) {
        index = Random::Range(0, static_cast<int>(avatar.size()));
    }
    Prefs::SetString("playerAvatar", std::to_string(index));
    Prefs::Save();
    // The own row shows the picture at once, without waiting for the server. An index outside the
    // table is still stored, but leaves the picture as it is.
    if (ItemRank* own = RowOf(userRank.Get());
        own != nullptr && own->Avatar && index >= 0 && index < static_cast<int>(avatar.size())) {
        own->Avatar->sprite = avatar[static_cast<size_t>(index)];
    }
    CloseProfileEditor();
    GetData("getrank");
}

void RankingController::CloseProfileEditor() {
    if (ItemRank* own = RowOf(userRank.Get()); own != nullptr && own->updateObj) {
        own->updateObj->SetActive(false);
    }
}

void RankingController::GetData(const std::string& type) {
    StartRoutine(PostData(type));
}

// Several requests may wait here together: the first creates registration_ and the later ones join
// it, so one question is on its way at a time.
Routine RankingController::Register() {
    if (registrationAnswered_ || !GameServerClient::StoredSecret().empty()) {
        co_return;
    }
    if (!registration_) {
        registration_ = GameServerClient::Registration(ServerBaseUrl, Device::DeviceId());
    }
    // The local copy keeps the request alive for this waiter after another one has cleared the
    // member.
    WebRequestPtr request = registration_;
    co_await GameServerClient::WaitDone(request);
    if (registration_ == request) {
        registration_.reset();
    }
    // A server without registrations, or one that refuses (the device registered elsewhere),
    // leaves the game sending as before; the server then decides what it takes.
    // Asked once per screen: a device refused is not asked about again with every spin.
    registrationAnswered_ = true;
    // The secret is looked up again because it may have been stored during the wait, by another
    // waiter on the same answer or by WalletClient. The first one stored stays.
    if (std::optional<std::string> secret = GameServerClient::ReadSecret(*request);
        secret && GameServerClient::StoredSecret().empty()) {
        Prefs::SetString(GameServerClient::kSecretKey, *secret);
        Prefs::Save();
    }
}

// The type is taken by value because the routine goes on after GetData has returned. Replies to
// types other than "getrank" are not read.
Routine RankingController::PostData(std::string type) {
    co_await Register();
    WebRequestPtr request = GameServerClient::PostRecord(
        ServerBaseUrl, GameServerClient::RecordFields(type, gameID, Device::DeviceId()));
    co_await GameServerClient::WaitDone(request);
    if (type == "getrank") {
        RebuildBoard(GameServerClient::ReadBoard(*request));
    }
}

std::vector<SceneObject*> RankingController::Rows() const {
    std::vector<SceneObject*> rows;
    SceneObject* parent = itemRank ? itemRank->Parent() : nullptr;
    if (parent == nullptr) {
        return rows;
    }
    for (const auto& child : parent->Children()) {
        // Rows marked for destruction can still be among the children, so they are left out along
        // with the template.
        if (child.get() != itemRank.Get() && !child->IsDestroying()) {
            rows.push_back(child.get());
        }
    }
    return rows;
}

void RankingController::RebuildBoard(std::vector<UserRank> rows) {
    lstRank_ = std::move(rows);
    // An empty board ends here: Board() is already empty, but the rows on the screen stay.
    if (lstRank_.empty()) {
        return;
    }
    SceneObject* parent = itemRank ? itemRank->Parent() : nullptr;
    if (parent != nullptr) {
        for (SceneObject* old : Rows()) {
            Destroy(old);
        }
    }
    const int64_t count = static_cast<int64_t>(lstRank_.size());
    for (const UserRank& row : lstRank_) {
        // A rank that is not a number counts as 0, and is listed.
        int64_t n = Format::ParseInt64(row.Rank);
        // With 10 rows received, an own row ranked 57 is not listed, yet it still fills userRank
        // below. An own row ranked 4 appears in both places.
        if (parent != nullptr && itemRankRecipe.IsSet() && n <= count) {
            if (SceneObject* copy = itemRankRecipe.Instantiate(parent)) {
                copy->SetActive(true);
                if (ItemRank* item = RowOf(copy)) {
                    item->UpdateData(row);
                }
            }
        }
        if (row.Own && userRank) {
            userRank->SetActive(true);
            if (ItemRank* own = RowOf(userRank.Get())) {
                own->UpdateData(row);
            }
        }
    }
}

void RankingController::LoadImage(const std::string& path) {
    StartRoutine(LoadImageRoutine(path));
}

// A file that cannot be read or decoded ends the routine quietly, and the current avatar stays.
Routine RankingController::LoadImageRoutine(std::string path) {
    WebRequestPtr request = WebRequest::Get(FileAddress(path));
    co_await GameServerClient::WaitDone(request);
    if (request->Failed()) {
        co_return;
    }
    std::optional<Picture> picture = Picture::Decode(request->Bytes());
    if (picture) {
        UploadPNG(Resize(*picture));
    }
}

Picture RankingController::Resize(const Picture& source) {
    if (source.Empty()) {
        return {};
    }
    const int64_t w = source.width;
    const int64_t h = source.height;
    int64_t newWidth = 128;
    int64_t newHeight = 128;
    // The shorter side becomes 128 and the other follows, rounded down: 1920x1080 gives 1920 * 128
    // / 1080 = 227, so 227x128. Smaller pictures are enlarged, 64x32 to 256x128. The 64-bit values
    // keep the product from overflowing.
    if (h < w) {
        newWidth = w * 128 / h;
    } else {
        newHeight = h * 128 / w;
    }
    // A picture too long for the size caps scales to nothing, and nothing is uploaded.
    if (newWidth > Picture::kMaxSide || newHeight > Picture::kMaxSide) {
        return {};
    }
    return source.ScaledBilinear(static_cast<int>(newWidth), static_cast<int>(newHeight));
}

// The picture is sent as JPEG, whatever the name says. An empty picture, which is how Resize
// reports failure, stops here.
void RankingController::UploadPNG(const Picture& tex) {
    if (tex.Empty()) {
        return;
    }
    std::vector<uint8_t> jpeg = tex.EncodeJpeg(75);
    if (jpeg.empty()) {
        return;
    }
    StartRoutine(UploadRoutine(std::move(jpeg)));
}

Routine RankingController::UploadRoutine(std::vector<uint8_t> jpeg) {
    co_await Register();
    const std::string device = Device::DeviceId();
    WebRequestPtr request = GameServerClient::PostAvatar(ServerBaseUrl, gameID, device, std::move(jpeg));
    co_await GameServerClient::WaitDone(request);
    // Without acceptance the stored avatar stays and the editor remains open.
    if (!GameServerClient::UploadAccepted(*request)) {
        co_return;
    }
    // An uploaded picture is stored under the device identifier in place of a table number.
    // OnCreate sees something other than "-1" and keeps it.
    Prefs::SetString("playerAvatar", device);
    Prefs::Save();
    CloseProfileEditor();
    GetData("getrank");
}

}  // namespace nl
