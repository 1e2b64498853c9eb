#include "online/ItemRank.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "online/GameServerClient.h"
#include "online/RankingController.h"
#include "platform/assets/Sprite.h"
#include "platform/base/Format.h"
#include "platform/base/Picture.h"
#include "platform/system/Prefs.h"

namespace nl {

void ItemRank::UpdateData(UserRank rank) {
    if (rank.EXP < 0) {
        rank.EXP =
            rank.EXP == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -rank.EXP;
    }
    rank.Credit = std::fabs(rank.Credit);
    if (Name) {
        Name->SetText(rank.Name);
    }
    if (Level) {
        Level->SetText(std::to_string(rank.Level));
    }
    if (EXP) {
        EXP->SetText(Format::Grouped(rank.EXP));
    }
    if (Credit) {
        Credit->SetText(Format::Grouped(rank.Credit));
    }
    if (Rank) {
        Rank->SetText(rank.Rank);
    }

    // A built-in number above 0 shows that picture; 0 or below keeps the picture as it is;
    // anything else names an uploaded picture.
    std::optional<int> builtIn = GameServerClient::ParseInteger(rank.Avatar);
    if (builtIn) {
        RankingController* controller = board.Get();
        if (*builtIn > 0 && Avatar && controller != nullptr &&
            *builtIn < static_cast<int>(controller->avatar.size())) {
            Avatar->sprite = controller->avatar[static_cast<size_t>(*builtIn)];
        }
    } else {
        GetAvatar(rank.Avatar);
    }

    if (frameFire) {
        frameFire->SetActive(rank.Rank == "1");
    }
    // An open editor belongs to the player: a refresh of the board neither closes it nor
    // replaces what is typed in it. A closed one opens next time on the name the board knows.
    const bool editing = updateObj && updateObj->ActiveSelf();
    if (textUpdate && !editing) {
        textUpdate->SetText(rank.Name);
    }
}

std::string ItemRank::DisplayName(std::string_view typed) {
    // Control characters go (the field has one line; the server refuses them), the rest is
    // trimmed and cut between whole code points to the server's length.
    std::string kept;
    for (const char ch : typed) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7F) {
            kept.push_back(ch);
        }
    }
    const size_t first = kept.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    kept = kept.substr(first, kept.find_last_not_of(' ') - first + 1);
    size_t points = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        if ((static_cast<unsigned char>(kept[i]) & 0xC0) != 0x80 && points++ == kMaxNameLength) {
            kept.resize(i);
            break;
        }
    }
    const size_t last = kept.find_last_not_of(' ');
    kept.resize(last == std::string::npos ? 0 : last + 1);
    return kept;
}

void ItemRank::SaveUpdate() {
    const std::string name = DisplayName(textUpdate ? textUpdate->text : std::string());
    if (name.empty()) {
        return;  // nothing to call the player by: the old name stays
    }
    if (Name) {
        Name->SetText(name);
    }
    Prefs::SetString("playerName", name);
    Prefs::Save();
    if (updateObj) {
        updateObj->SetActive(false);
    }
    if (RankingController* controller = board.Get()) {
        controller->GetData("getrank");
    }
}

void ItemRank::GetAvatar(const std::string& avatar) {
    RankingController* controller = board.Get();
    if (controller == nullptr) {
        return;
    }
    WebRequestPtr request =
        GameServerClient::GetAvatar(controller->ServerBaseUrl, controller->gameID, avatar);
    if (request) {
        StartRoutine(DownloadAvatar(std::move(request), avatar));
    }
}

Routine ItemRank::DownloadAvatar(WebRequestPtr request, std::string avatar) {
    co_await GameServerClient::WaitDone(request);
    if (request->Failed() || !Avatar) {
        co_return;
    }
    std::optional<Picture> picture = Picture::Decode(request->Bytes());
    if (!picture) {
        co_return;
    }
    Avatar->sprite = Sprite::FromPicture(avatar, std::make_shared<const Picture>(std::move(*picture)),
                                         Vector2{0.5f, 0.5f}, 100.0f);
}

}  // namespace nl
