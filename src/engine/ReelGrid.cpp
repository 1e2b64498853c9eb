/*
 * Creates the strips of cells that a slot machine rolls, reads the visible window back as symbol
 * indexes, and maps each index to its pictures. Building, reading and destroying are static: the
 * caller keeps the references that Build returns and passes them back in. The picture half has
 * state. LoadFaces fills the lookup lists once from the pay table, and Face and Avatar then only
 * index into them, so until it has run they know no plain faces.
 */
#include "engine/ReelGrid.h"

#include <algorithm>
#include <cstdio>

#include "content/PayTable.h"
#include "engine/ReelColumn.h"
#include "engine/SlotMachine.h"
#include "engine/Tile.h"
#include "platform/base/Random.h"
#include "platform/core/Engine.h"

namespace nl {
namespace {

// Three digits after the name, as the grid's objects are named (Base001, Line002, Tile007).
std::string Numbered(const char* prefix, int n) {
    // The number is padded to at least three digits, so 7 gives Tile007 and 1000 would take four;
    // a name over 31 characters is cut.
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%s%03d", prefix, n);
    return buffer;
}

// The short pictures of each special kind, in the order of ReelGrid::Special.
std::array<const std::vector<SpritePtr>*, ReelGrid::kSpecials> Shorts(const PayTable& p) {
    // The order must match the Special enum, because callers use one index for this array, the
    // symbol indexes and the counters. The pointers refer into the pay table, so they must not
    // outlive it.
    return {&p.shortWild, &p.shortBonus, &p.shortScatter, &p.shortOther};
}

}  // namespace

ReelGrid::Columns ReelGrid::Build(SceneObject& parent, const Layout& layout, SlotMachine* machine,
                                  int symbols) {
    Columns built;
    // A negative count becomes zero here; cast directly to size_t it would turn into a huge size.
    const size_t columns = static_cast<size_t>(std::max(layout.columns, 0));
    built.objects.assign(columns, nullptr);
    built.columns.assign(columns, nullptr);
    for (int c = 0; c < layout.columns; ++c) {
        // The grid is laid out from the world origin whatever the machine's own placement.
        SceneObject* holder = parent.CreateChild(Numbered("Base", c + 1));
        holder->SetWorldPosition({0, 0, 0});

        SceneObject* column = holder->CreateChild(Numbered("Line", c + 1));
        // With a spacing of 1.6, column 0 lies at -4.5 * 1.6 = -7.2 along the right axis and
        // column 4 at -0.8.
        column->localPosition = layout.rightAxis * ((static_cast<float>(c) - 4.5f) * layout.cellSize.x) +
                                layout.forwardAxis * layout.cellSize.y;
        column->localScale = {1, 1, 1};
        ReelColumn* line = column->AddComponent<ReelColumn>();
        line->idx = c;
        line->machine = machine;
        built.objects[static_cast<size_t>(c)] = column;

        // Every slot exists before its cell does, so a cell that cannot be created leaves a null
        // and the later ones keep their strip index.
        line->items.assign(static_cast<size_t>(std::max(layout.cells, 0)), nullptr);
        for (int i = 0; i < layout.cells; ++i) {
            SceneObject* cell = layout.cell ? layout.cell->Instantiate(column) : nullptr;
            if (!cell) {
                continue;
            }
            cell->name = Numbered("Tile", i + 1);
            Tile* tile = cell->GetComponent<Tile>();
            if (tile) {
                tile->slotMachine = machine;
                tile->height = layout.cellSize.y;
                tile->SetTileType(Random::Range(0, symbols));
            }
            line->items[static_cast<size_t>(i)] = tile;
            cell->localPosition = layout.forwardAxis * (static_cast<float>(i) * layout.cellSize.y);
            cell->localScale = layout.cellScale;
            cell->localEulerAngles = {0, 0, 0};
            // Strip cell 3 is the middle of the window cells 2 to 4. Columns without an effect add
            // no entry, so a position in this list need not equal the column index.
            if (i == 3 && layout.anticipation && layout.anticipation->IsSet()) {
                if (SceneObject* effect = layout.anticipation->Instantiate(column)) {
                    effect->localPosition = cell->localPosition;
                    effect->SetActive(false);
                    built.anticipation.emplace_back(effect);
                }
            }
        }
        built.columns[static_cast<size_t>(c)] = line;
    }
    return built;
}

void ReelGrid::Destroy(const std::vector<Ref<SceneObject>>& objects) {
    for (const auto& column : objects) {
        if (column && column->Parent()) {
            // Build returns the inner Line object; destroying its parent removes the Base holder
            // along with it.
            nl::Destroy(column->Parent());
        }
    }
}

Tile* ReelGrid::Cell(const std::vector<Ref<ReelColumn>>& reel, int baseX, int baseY, int c, int r) {
    // A negative sum wraps to a very large size_t, so the single comparison below rejects both
    // ends of the range.
    const size_t column = static_cast<size_t>(baseX + c);
    if (column >= reel.size()) {
        return nullptr;
    }
    const ReelColumn* line = reel[column].Get();
    const size_t cell = static_cast<size_t>(baseY + r);
    if (!line || cell >= line->items.size()) {
        return nullptr;
    }
    return line->items[cell].Get();
}

LineEvaluator::Window ReelGrid::Read(const std::vector<Ref<ReelColumn>>& reel, int baseX, int baseY) {
    LineEvaluator::Window window{};
    for (int c = 0; c < 5; ++c) {
        for (int r = 0; r < 3; ++r) {
            const Tile* t = Cell(reel, baseX, baseY, c, r);
            window[static_cast<size_t>(c)][static_cast<size_t>(r)] = t ? t->GetTileType() : -1;
        }
    }
    return window;
}

void ReelGrid::LoadFaces(const PayTable& pays, const PerSpecial& specials) {
    const size_t count = pays.settingPays.size();
    avatars_.assign(count, nullptr);
    gifPaths_.assign(count, std::string());
    for (size_t i = 0; i < count; ++i) {
        avatars_[i] = pays.GetAvatar(static_cast<int>(i));
        gifPaths_[i] = pays.settingPays[i].gifPath;
    }
    const auto shorts = Shorts(pays);
    for (size_t k = 0; k < kSpecials; ++k) {
        variantPaths_[k].clear();
        if (specials[k] < 0) {
            continue;
        }
        for (size_t v = 0; v < shorts[k]->size(); ++v) {
            // Paths count from 1 while pictures count from 0: three short pictures give the
            // suffixes -1, -2 and -3. A special index must be below the symbol count, as it is
            // used unchecked here.
            variantPaths_[k].push_back(gifPaths_[static_cast<size_t>(specials[k])] + "-" +
                                       std::to_string(v + 1));
        }
    }
}

// The returned path points into this object's own strings, so it must not be kept across another
// LoadFaces. An unknown type leaves both outputs null.
void ReelGrid::Face(const PayTable* pays, const PerSpecial& specials, const PerSpecial& counters, int type,
                    SpritePtr& still, const std::string*& gifPath) const {
    still = nullptr;
    gifPath = nullptr;
    if (pays) {
        const auto shorts = Shorts(*pays);
        for (size_t k = 0; k < kSpecials; ++k) {
            if (type == specials[k] && !shorts[k]->empty()) {
                const size_t n = shorts[k]->size();
                // A counter of 5 with three pictures gives 5 % 3 = 2, the third picture and the
                // path ending in -3. Clamping first keeps a negative counter from wrapping in the
                // cast.
                const size_t v = static_cast<size_t>(std::max(counters[k], 0)) % n;
                still = (*shorts[k])[v];
                if (v < variantPaths_[k].size()) {
                    gifPath = &variantPaths_[k][v];
                }
                return;
            }
        }
    }
    if (type >= 0 && static_cast<size_t>(type) < avatars_.size()) {
        still = avatars_[static_cast<size_t>(type)];
        gifPath = &gifPaths_[static_cast<size_t>(type)];
    }
}

SpritePtr ReelGrid::Avatar(int type) const {
    const bool known = type >= 0 && static_cast<size_t>(type) < avatars_.size();
    return known ? avatars_[static_cast<size_t>(type)] : nullptr;
}

}  // namespace nl
