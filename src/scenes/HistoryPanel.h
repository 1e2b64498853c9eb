#pragma once

#include <string>
#include <vector>

#include "engine/SpinRecord.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace nl {

class PayTable;
class SlotMachine;

// The HISTORY panel of a game scene, in the look of the game's other panels: the last settled
// spins as the store keeps them, newest first, one card each (two columns of five) with its
// window drawn in the game's own symbols, the spin's number and time, the bet and the lines,
// the balance before and after, the wins by line and the scatter, bonus and jackpot amounts.
// It reads the store each time it opens.
class HistoryPanel : public Component {
public:
    struct Row {
        Ref<SceneObject> object;
        Ref<Text> summary;              // number, time, bet and lines, balances
        Ref<Text> wins;                 // wins by line and the other amounts
        std::vector<Ref<Image>> cells;  // the window, column by column, rows 0..2
    };

    Ref<SceneObject> mainGame;  // hidden while the panel shows
    Ref<PayTable> payTable;     // the symbols' pictures
    Ref<Text> emptyLabel;       // shown when no spin has been settled yet
    std::vector<Row> rows;

    void Open();
    void Close();
    // Fills the rows from the store.
    void Refresh();

    // The texts of one row.
    static std::string SummaryText(const SpinRecord& r);
    static std::string WinsText(const SpinRecord& r);

    // Builds the panel, closed, under `canvas`, with the button "History" that opens it among
    // `controls`; the machine gives the main game panel and the pay table, and disables the
    // button during a spin.
    static HistoryPanel* Build(SceneObject& canvas, SceneObject& controls, SlotMachine& machine);
};

}  // namespace nl
