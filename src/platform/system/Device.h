#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nl {

// Services of the machine the game runs on: identity, form factor, clocks, the system
// browser, quitting, frame rate and screen sleep. Everything is static and single-threaded.
class Device {
public:
    // A stable identifier of this installation: 32 lowercase hex digits, drawn once from the
    // system's secure random source and kept in the data folder as "device-id". A file that
    // holds anything else is moved aside to "device-id.bad" and replaced.
    static std::string DeviceId();
    // Where "device-id" lives; "" (the default) means DataPaths::DataDir().
    static void SetDataFolder(std::string folder);

    static std::string ApplicationId();
    static void SetApplicationId(std::string id);

    // A desktop is neither; tests set them to walk the mobile paths.
    static bool IsPhone();
    static bool IsTablet();
    static void SetPhone(bool phone);
    static void SetTablet(bool tablet);

    // Unix seconds. Local time is UTC plus the local zone's offset at that instant.
    static double NowUtc();
    static double NowLocal();
    // Pins NowUtc() to a fixed instant (tests); nullopt returns to the system clock.
    static void SetClockOverride(std::optional<double> utcSeconds);

    // Opens an http(s) address in the system browser, through xdg-open run directly (no
    // shell) and detached. Anything that is not a plain http(s) address is refused. False
    // when refused or when the browser could not be started. Headless runs only record it.
    static bool OpenUrl(const std::string& url);
    static void SetHeadless(bool headless);
    static bool IsHeadless();
    // The addresses OpenUrl accepted in headless mode, oldest first.
    static const std::vector<std::string>& OpenedUrls();

    // Asks the running engine to stop after the current frame; while a quit guard is set and
    // says no, the quit is only noted (QuitDeferred) for the guard's owner to carry out later.
    static void Quit();
    // The guard: true when the game may end now. Nothing: every quit goes through at once.
    static void SetQuitGuard(std::function<bool()> mayQuit);
    static bool QuitDeferred();

    // Frames per second of the real clock (a virtual clock keeps its own); 0 or less means 60.
    static void SetTargetFrameRate(int framesPerSecond);
    static int TargetFrameRate();

    // Whether the screen may blank while the game runs (the screen saver, on a desktop).
    static void SetScreenSleep(bool allowed);
    static bool ScreenSleepAllowed();

    // Whether the game fills the screen. The program that owns the window gives the way to
    // change it; without one (headless, tests) only the wish is kept.
    static void SetFullScreen(bool on);
    static bool IsFullScreen();
    static void SetFullScreenHandler(std::function<void(bool)> handler);

    // Forgets everything held in memory, as a restart of the game would; files stay.
    static void ResetForTests();
};

}  // namespace nl
