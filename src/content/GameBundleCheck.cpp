// The one set of rules for game bundles: what keeps a game from opening (checked by the
// content manager, the pay table and the lobby before a spin can be charged) and what else
// would misbehave (reported by ninelines-pack lint).

#include "content/GameBundleCheck.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "model/TyleStyle.h"

namespace nl {

namespace {

using Severity = GameBundleCheck::Severity;
using Reason = GameBundleCheck::Reason;

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool EndsWithAny(std::string_view name, std::initializer_list<std::string_view> endings) {
    return std::any_of(endings.begin(), endings.end(), [&](std::string_view e) { return name.ends_with(e); });
}

// Text as a data file holds it: UTF-8 without control characters other than tabs and line
// breaks. Anything else (a picture renamed, random bytes) is not a data file.
bool IsText(std::string_view text) {
    // The index moves by whole characters: one byte for ASCII, the full sequence length for
    // anything longer. Empty text passes, so a caller that minds must test for it separately.
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F) {
                return false;
            }
            ++i;
            continue;
        }
        // The lead byte gives the sequence length; E2 82 AC, for example, starts with E2 and so
        // takes 3 bytes. Zero marks bytes that cannot start a character: stray continuation bytes
        // 80 to BF, C0 and C1, and F5 upwards.
        size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
        // This must come before the loop below, which reads up to text[i + length - 1]. A sequence
        // cut off by the end of the text is refused here instead of being read past the end.
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            // Each later byte of a sequence must have the bit form 10xxxxxx.
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// The folder of a data file in the bundle other than the one the game reads, if any.
std::optional<std::string> MisplacedDataFolder(const ContentBundle& bundle, const std::string& curPath) {
    for (const std::string& name : bundle.AssetNames()) {
        if (name == "data.txt" || name.ends_with("/data.txt")) {
            // The folder keeps its trailing slash, as curPath must for the two to compare:
            // "a/b/data.txt" gives "a/b/". A file at the top gives an empty string, which is still
            // a value and differs from the nullopt that means no misplaced file.
            std::string folder = name.substr(0, name.size() - std::string_view("data.txt").size());
            if (folder != curPath) {
                return folder;
            }
        }
    }
    return std::nullopt;
}

// An archive inside the bundle that holds a data file: the game reads one level only.
std::optional<std::string> NestedDataArchive(ContentBundle& bundle) {
    for (const std::string& name : bundle.AssetNames()) {
        if (!name.ends_with(".zip") || bundle.IsLink(name)) {
            continue;
        }
        std::optional<std::vector<uint8_t>> bytes = bundle.LoadBytes(name);
        ContentBundlePtr inner = bytes ? ContentBundle::Open(std::move(*bytes)) : nullptr;
        // An archive that cannot be read or opened is passed over without a finding, since this
        // search only helps to explain why the data file was not found.
        if (!inner) {
            continue;
        }
        for (const std::string& innerName : inner->AssetNames()) {
            if (innerName == "data.txt" || innerName.ends_with("/data.txt")) {
                return name;
            }
        }
    }
    return std::nullopt;
}

// Collects the findings of one check. The reason stays None until the first Block, and Check
// relies on that to tell whether the data file was read; warnings never touch it.
struct Findings {
    std::vector<GameBundleCheck::Problem> problems;
    Reason reason = Reason::None;

    void Block(Reason why, std::string text) {
        // The first blocking reason is the one the player is told; later ones add their text but
        // do not replace it.
        if (reason == Reason::None) {
            reason = why;
        }
        problems.push_back({Severity::Blocking, std::move(text)});
    }
    void Warn(std::string text) { problems.push_back({Severity::Warning, std::move(text)}); }
};

// Why no data file could be read, in as much detail as the bundle gives.
void CheckDataFile(ContentBundle& bundle, const PayTableLoader::Result& table, Findings& out) {
    // The tests run from the plainest cause to the more remote ones and stop at the first that
    // fits, so at most one blocking problem comes from here. Returning without one means that the
    // data file is there and was read.
    const std::vector<std::string>& names = bundle.AssetNames();
    const std::string dataName = table.curPath + "DATA.txt";
    const std::string where = table.curPath.empty() ? std::string("the top folder") : table.curPath;
    if (names.empty()) {
        out.Block(Reason::Missing, "the game bundle has no assets");
        return;
    }
    // Asked before the Contains branch, so that a link is named as a link and its text is never
    // loaded here.
    if (bundle.IsLink(dataName)) {
        out.Block(Reason::Missing, dataName + " is a link, not a file; the game reads no links");
        return;
    }
    // Once the file exists, every fault in it counts as Damaged, not Missing. Emptiness is tested
    // before IsText because IsText accepts empty text, and the loader's own error comes last
    // because the earlier messages are more exact.
    if (bundle.Contains(dataName)) {
        std::optional<std::string> text = bundle.LoadText(dataName);
        if (!text) {
            out.Block(Reason::Damaged, dataName + " cannot be read (its data is corrupt)");
        } else if (PayTableLoader::Trim(*text).empty()) {
            out.Block(Reason::Damaged, dataName + " is empty");
        } else if (!IsText(*text)) {
            out.Block(Reason::Damaged,
                      dataName + " is not text (it holds control bytes or bytes that are not UTF-8)");
        } else if (!table.error.empty()) {
            out.Block(Reason::Damaged, table.error);
        }
        return;
    }
    // From here on the data file is known to be absent and the game will be refused. The two
    // searches only choose a message that tells the game maker where the file was found instead.
    if (std::optional<std::string> folder = MisplacedDataFolder(bundle, table.curPath)) {
        out.Block(Reason::Missing, "the first entry " + names.front() +
                                       " is not in a sub-folder of the game folder " +
                                       (folder->empty() ? std::string("(the top)") : *folder) +
                                       ", so the game looks for DATA.txt in " + where);
        return;
    }
    if (std::optional<std::string> archive = NestedDataArchive(bundle)) {
        out.Block(Reason::Missing,
                  "DATA.txt is only inside the archive " + *archive +
                      "; the game reads no archive inside a bundle, so it finds no DATA.txt in " + where);
        return;
    }
    // Reached when no data file turned up elsewhere either. The loader's error is preferred, and
    // the general sentence stands in when it gave none, so an absent file always blocks.
    out.Block(Reason::Missing,
              table.error.empty() ? "the game bundle has no DATA.txt in " + where : table.error);
}

// What the reels need: enough normal symbols, and some that pay.
void CheckSymbols(const PayTableLoader::Result& table, Findings& out) {
    int normals = 0;
    int paying = 0;
    for (const SettingPay& pay : table.settingPays) {
        if (pay.tyleStyle == TyleStyle::Normal) {
            ++normals;
            paying += pay.hasPays ? 1 : 0;
        }
    }
    // With no normal symbols the paying count is zero as well, so the else keeps the second
    // message from repeating the first fault.
    if (normals == 0) {
        out.Block(Reason::Damaged,
                  "DATA.txt lists no normal symbol (a1 to a15), so the reels cannot be filled");
    } else if (paying == 0) {
        out.Block(Reason::Damaged, "no normal symbol has a pay row, so no spin could ever win");
    }
}

// Fewer normal symbols still play, but the outcome shaping has too little to choose from.
void CheckNormalCount(const PayTableLoader::Result& table, Findings& out) {
    auto normals = std::count_if(table.settingPays.begin(), table.settingPays.end(),
                                 [](const SettingPay& pay) { return pay.tyleStyle == TyleStyle::Normal; });
    // Zero is left out because CheckSymbols already blocks on it. With a minimum of 4, one to
    // three normal symbols give the warning and four give none.
    if (normals > 0 && normals < GameBundleCheck::kMinNormals) {
        out.Warn("only " + std::to_string(normals) + " normal symbols; a game needs at least " +
                 std::to_string(GameBundleCheck::kMinNormals) + " to fill its reels");
    }
}

// Two symbols paid by the same row are the same symbol to the player; a game maker means two.
void CheckRepeatedRows(const PayTableLoader::Result& table, Findings& out) {
    // Maps each pay row to the first normal symbol that claimed it.
    std::map<int, std::string> byRow;
    for (const SettingPay& pay : table.settingPays) {
        if (pay.tyleStyle != TyleStyle::Normal || !pay.hasPays) {
            continue;
        }
        std::optional<int> row = PayTableLoader::PayRow(pay.Name);
        if (!row) {
            continue;
        }
        // try_emplace leaves an existing entry alone, so a third symbol on the same row is also
        // compared with the first one, not with the second.
        auto [it, added] = byRow.try_emplace(*row, pay.Name);
        if (!added) {
            out.Warn(it->second == pay.Name ? "symbol '" + pay.Name + "' is listed twice in DATA.txt"
                                            : "symbols '" + it->second + "' and '" + pay.Name +
                                                  "' both pay by row " + std::to_string(*row));
        }
    }
}

// Warns about symbols without a picture and about names so alike that the look-ups of one symbol
// also find another's files. It needs a table that was read, as both parts walk its symbols.
void CheckPicturesAndNames(ContentBundle& bundle, const PayTableLoader::Result& table, Findings& out) {
    const std::vector<std::string>& names = bundle.AssetNames();
    for (const SettingPay& pay : table.settingPays) {
        if (!PayTableLoader::GetAvatar(bundle, pay)) {
            out.Warn("symbol '" + pay.Name + "' has no picture: no asset containing 'avatar/" + pay.Name +
                     "' or '" + pay.gifPath + "' loads as one");
        }
    }
    // Every look-up is a substring test, so the searches of a1 also find a10's files.
    std::set<std::pair<std::string, std::string>> reported;
    // Pairs are tried in both orders, but only the one whose first name lies inside the second
    // goes on: a1 with a10 is examined, a10 with a1 is not. The set stops a symbol listed twice in
    // the table from repeating the warning.
    for (const SettingPay& part : table.settingPays) {
        for (const SettingPay& whole : table.settingPays) {
            if (part.Name == whole.Name || !Contains(whole.Name, part.Name) ||
                reported.count({part.Name, whole.Name}) != 0) {
                continue;
            }
            // A name inside another does no harm by itself, so the warning waits for an asset that
            // really belongs to the longer name. One such asset is enough for a pair.
            for (const std::string& name : names) {
                if (Contains(name, "avatar/" + whole.Name) || Contains(name, "sounds/" + whole.Name) ||
                    Contains(name, whole.gifPath)) {
                    reported.insert({part.Name, whole.Name});
                    out.Warn("symbol '" + part.Name + "' is part of the name '" + whole.Name +
                             "': its pictures and sounds are searched by name and also match " + name);
                    break;
                }
            }
        }
    }
}

// Needs only the bundle, not the pay table, so it also runs for a bundle whose data file is
// missing.
void CheckMedia(ContentBundle& bundle, Findings& out) {
    for (GameBundleCheck::Problem& problem : GameBundleCheck::MediaProblems(bundle)) {
        out.problems.push_back(std::move(problem));
    }
    const std::vector<std::string>& names = bundle.AssetNames();
    if (std::none_of(names.begin(), names.end(),
                     [](const std::string& n) { return Contains(n, "background"); })) {
        out.Warn("no background picture (no asset name contains 'background')");
    }
}

}  // namespace

std::vector<GameBundleCheck::Problem> GameBundleCheck::MediaProblems(ContentBundle& bundle) {
    std::vector<Problem> problems;
    for (const std::string& name : bundle.AssetNames()) {
        // The ending decides what a file claims to be, and loading it proves the claim. The ending
        // is tested first, so files of other kinds are never loaded here.
        if (EndsWithAny(name, {".wav", ".ogg", ".mp3"}) && !bundle.LoadSound(name)) {
            problems.push_back({Severity::Warning, name + " is not a sound the game can play"});
        } else if (EndsWithAny(name, {".png", ".jpg", ".jpeg"}) && !bundle.LoadSprite(name)) {
            problems.push_back({Severity::Warning, name + " is not a picture the game can show"});
        }
    }
    return problems;
}

std::string GameBundleCheck::Report::BlockingText() const {
    for (const Problem& problem : problems) {
        if (problem.severity == Severity::Blocking) {
            return problem.text;
        }
    }
    return {};
}

std::string GameBundleCheck::Report::PlayerText() const {
    return ReasonText(reason);
}

std::string GameBundleCheck::ReasonText(Reason reason) {
    // There is no default case, so a compiler can point out a reason added later without a text.
    switch (reason) {
        case Reason::Missing:
            return "GAME DATA MISSING";
        case Reason::Damaged:
            return "GAME DATA DAMAGED";
        case Reason::None:
            break;
    }
    return {};
}

// Loads the table, runs the blocking rules and, at full depth, adds the warnings. The table is
// returned in the report even when the bundle is refused, so a caller must ask Usable before
// playing from it.
GameBundleCheck::Report GameBundleCheck::Check(ContentBundle& bundle, Depth depth) {
    Report report;
    report.table = PayTableLoader::Load(bundle);
    Findings found;
    CheckDataFile(bundle, report.table, found);
    // Taken before CheckSymbols can block. A table that was read but has, say, no paying symbol
    // therefore still gets its rows, names and pictures checked at full depth, and the maker sees
    // those faults in the same run.
    const bool dataRead = found.reason == Reason::None;
    if (dataRead) {
        CheckSymbols(report.table, found);
    }
    if (depth == Depth::Full) {
        for (const std::string& warning : report.table.warnings) {
            found.Warn(warning);
        }
        if (dataRead) {
            CheckRepeatedRows(report.table, found);
            CheckPicturesAndNames(bundle, report.table, found);
            CheckNormalCount(report.table, found);
        }
        CheckMedia(bundle, found);
    }
    // The blocking rules already run before the first warning; the partition keeps blocking
    // problems in front even if a rule that blocks is added further down. Being stable, it keeps
    // the order of discovery within each group.
    std::stable_partition(found.problems.begin(), found.problems.end(),
                          [](const Problem& p) { return p.severity == Severity::Blocking; });
    report.problems = std::move(found.problems);
    report.reason = found.reason;
    return report;
}

}  // namespace nl
