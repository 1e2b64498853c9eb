#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/LineEvaluator.h"
#include "platform/assets/Sprite.h"
#include "platform/base/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Template.h"

namespace nl {

class ReelColumn;
class PayTable;
class SlotMachine;
class Tile;

// The reel grid of a machine: the columns of cells built from the cell template, the pictures a
// cell shows for each symbol, and the window as the rules read it. The grid's objects belong to
// the machine's scene object; this class keeps only the symbol faces.
class ReelGrid {
public:
    // How the grid is laid out (the machine's set-up fields of the same meaning).
    struct Layout {
        const Template* cell = nullptr;          // cellItemPrefab
        const Template* anticipation = nullptr;  // anticipationEffect; optional
        int columns = 5;                         // totalLine
        int cells = 7;                           // totalCell
        Vector3 cellSize{1.6f, 1.4f, 1.0f};
        Vector3 cellScale{1.4f, 1.0f, 1.4f};
        Vector3 rightAxis{1, 0, 0};
        Vector3 forwardAxis{0, 1, 0};
    };
    // What was built: per column its object (under a holder) and its ReelColumn, and the anticipation
    // effects of the columns that have one.
    struct Columns {
        std::vector<Ref<SceneObject>> objects;
        std::vector<Ref<ReelColumn>> columns;
        std::vector<Ref<SceneObject>> anticipation;
    };
    // The special kinds whose cells show numbered variants, in the order they are tried.
    enum Special { kWild, kBonus, kScatter, kOther, kSpecials };
    using PerSpecial = std::array<int, kSpecials>;

    // Builds the columns under `parent`, laid out from the world origin; every cell starts on a
    // random symbol below `symbols`.
    static Columns Build(SceneObject& parent, const Layout& layout, SlotMachine* machine, int symbols);
    // Destroys the columns of an earlier Build (with their holders).
    static void Destroy(const std::vector<Ref<SceneObject>>& objects);
    // The cell of window column c, row r, the window starting at strip cell baseY of column baseX.
    static Tile* Cell(const std::vector<Ref<ReelColumn>>& columns, int baseX, int baseY, int c, int r);
    // The symbols of the window; -1 where a cell is missing.
    static LineEvaluator::Window Read(const std::vector<Ref<ReelColumn>>& columns, int baseX, int baseY);

    // Looks every symbol's pictures up once: every cell step shows a symbol, and scanning the
    // bundle on each would be slow. `specials` holds the symbol index of each special kind.
    void LoadFaces(const PayTable& pays, const PerSpecial& specials);
    // The still picture and the animation path of a cell showing `type`. A special symbol with
    // short pictures shows its variant `counters[kind]` (modulo their count); the others, and a
    // special without short pictures, show their plain face.
    void Face(const PayTable* pays, const PerSpecial& specials, const PerSpecial& counters, int type,
              SpritePtr& still, const std::string*& gifPath) const;
    // The plain still picture of `type`; null when the symbol is unknown.
    SpritePtr Avatar(int type) const;

private:
    std::vector<SpritePtr> avatars_;
    std::vector<std::string> gifPaths_;
    std::array<std::vector<std::string>, kSpecials> variantPaths_;
};

}  // namespace nl
