// main: the entry point and the frame tick: events, then the update, then
// the drawing, until the game asks to quit.
#include <SDL.h>
#include <SDL_main.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gamewrap.h"
#include "qel_driver.h"

// Platforms that pause the game clear this; the desktop never does.
static int _main_active = 1;

static void _main_event_poll() {
    Event e(EVT_NONE);
    while (driver_event_poll(&e)) game_event(e);
}

static void _main_tick(void*) {
    if (!_main_active) return;
    _main_event_poll();
    game_loop();
    game_paint();
}

// Without a display SDL falls back to a video driver that shows nothing
// (offscreen), and the game would run unseen until killed. A driver named in
// SDL_VIDEODRIVER was asked for and is used as it is. When a display is
// there, video stays initialised for the driver's start-up, which then does
// not connect to the display a second time.
static bool _main_display_missing() {
    const char* asked = getenv("SDL_VIDEODRIVER");
    if (asked && *asked) return false;
    const char* name = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? SDL_GetCurrentVideoDriver() : nullptr;
    if (name && strcmp(name, "offscreen") != 0 && strcmp(name, "dummy") != 0) return false;
    const char* display = getenv("DISPLAY");
    std::string why = display && *display ? std::string("the display DISPLAY=") + display + " cannot be reached"
                                          : std::string("DISPLAY is not set");
    fprintf(stderr, "borlix2: no window can be shown: %s (SDL %s)\n", why.c_str(),
            name ? (std::string("found only its ") + name + " video driver").c_str() : SDL_GetError());
    SDL_Quit();
    return true;
}

int SDL_main(int argc, char** argv) {
    if (_main_display_missing()) return 1;
    game_init(argc, argv);
    while (!game_is_quit()) _main_tick(nullptr);
    game_deinit();
    return 0;
}

// SDL renames main to SDL_main only on Windows; elsewhere this is the entry.
int main(int argc, char** argv) {
    // Log lines leave whole as they are printed, also into a pipe or a file,
    // so whoever watches the log sees each one when it happens.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    return SDL_main(argc, argv);
}
