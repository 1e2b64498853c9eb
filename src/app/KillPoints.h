#pragma once

namespace nl {

// The kill test's stops, compiled only into the test build of the game (ninelines-killable):
// NINELINES_KILL_AT="phase:n" ends the program with SIGKILL the n-th time the game passes `phase`
// (a name SlotMachine::onPhase tells for a spin, or OutcomeJournal::onPhase, "<kind>-<phase>", for
// every other drawn outcome), as a crash or a pulled plug would at that moment.
class KillPoints {
public:
    // Reads the variable (or NINELINES_TERM_AT="phase:n", which raises SIGTERM there instead, a
    // clean end asked for at exactly that moment; SIGINT or SIGHUP with NINELINES_TERM_WITH=INT or
    // HUP); false (and nothing armed) when neither is set
    // or it is malformed.
    static bool ArmFromEnvironment();
    // The frame loop passes "frame" once a frame, so "frame:n" stops the program at a moment of
    // the virtual clock that no other phase names.
    static void Frame();
    // NINELINES_CLOCK="<Unix seconds>" pins the device clock there for the run, so a test can
    // play a later day's gifts; false (the real clock) when it is missing or malformed.
    static bool PinClockFromEnvironment();
};

}  // namespace nl
