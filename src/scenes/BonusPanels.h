#pragma once

namespace nl {

class PayTable;
class SceneObject;
class SlotMachine;

// The bonus games of a game scene, as panels over the main game: the pick bonus (the chests and
// their reward panel, the bonus entry of kind Bonus), the card table of the risk game (inside the
// machine's risk backdrop, the entry of kind Wild) and the fairy with the wizard beside the
// reels. Binds the entries, the machine's hooks and the risk button. Pictures come from the
// interface bundle where it has them, else they are drawn; the cards and the characters' frames
// come from the built-in resources.
void BuildBonusPanels(SceneObject& canvas, SlotMachine& machine, PayTable& pays);

}  // namespace nl
