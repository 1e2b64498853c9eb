#pragma once

namespace nl {

// Plays the pick bonus as a player would: while it waits for picks, one closed chest every half
// second of game time, in panel order; once a prize shows, the collect. Act is called after
// every frame; it does nothing while no bonus game is open.
class PickBonusPlayer {
public:
    void Act(double now);

private:
    static constexpr double kPause = 0.5;
    double nextAt_ = 0;
};

}  // namespace nl
