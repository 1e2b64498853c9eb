// ninelines: the game program. For now it opens the engine's empty window (or runs the
// frame loop headless when asked or when no display exists).
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/Engine.h"

namespace {

struct Options {
    bool headless = false;
    double runFor = -1;  // seconds; < 0: until the window is closed
};

bool ParseOptions(int argc, char** argv, Options& out) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--headless") {
            out.headless = true;
        } else if (arg == "--run-for" && i + 1 < argc) {
            char* end = nullptr;
            out.runFor = std::strtod(argv[++i], &end);
            if (!end || *end != '\0' || out.runFor < 0) {
                std::fprintf(stderr, "ninelines: --run-for needs a number of seconds\n");
                return false;
            }
        } else if (arg == "--help" || arg == "-h") {
            std::printf("usage: ninelines [--headless] [--run-for SECONDS]\n");
            std::exit(0);
        } else {
            std::fprintf(stderr, "ninelines: unknown option %s (try --help)\n", arg.c_str());
            return false;
        }
    }
    return true;
}

int RunHeadless(double seconds) {
    nl::Engine engine(std::make_unique<nl::VirtualClock>(60.0));
    engine.RunFor(seconds < 0 ? 1.0 : seconds);
    std::printf("ninelines: ran %llu frames headless (%.2f s of game time)\n",
                static_cast<unsigned long long>(engine.FrameCount()), engine.Now());
    return 0;
}

int RunWindow(double seconds) {
    SDL_Window* window = SDL_CreateWindow("ninelines", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280,
                                          768, SDL_WINDOW_RESIZABLE);
    if (!window) {
        std::fprintf(stderr, "ninelines: cannot open a window (%s)\n", SDL_GetError());
        return 1;
    }
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    nl::Engine engine(std::make_unique<nl::RealClock>(60.0));
    engine.AddHook(nl::Engine::Hook::Input, [&engine] {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            if (ev.type == SDL_QUIT || (ev.type == SDL_KEYDOWN && ev.key.keysym.sym == SDLK_ESCAPE)) {
                engine.Quit();
            }
        }
    });
    engine.AddHook(nl::Engine::Hook::Render, [renderer, &engine, seconds] {
        if (renderer) {
            SDL_SetRenderDrawColor(renderer, 12, 18, 40, 255);
            SDL_RenderClear(renderer);
            SDL_RenderPresent(renderer);
        }
        if (seconds >= 0 && engine.Now() >= seconds) {
            engine.Quit();
        }
    });
    engine.Run();
    if (renderer) {
        SDL_DestroyRenderer(renderer);
    }
    SDL_DestroyWindow(window);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        return 2;
    }
    if (options.headless) {
        return RunHeadless(options.runFor);
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr,
                     "ninelines: no display available (%s); to run without one: ninelines --headless\n",
                     SDL_GetError());
        return RunHeadless(options.runFor);
    }
    const int rc = RunWindow(options.runFor);
    SDL_Quit();
    return rc;
}
