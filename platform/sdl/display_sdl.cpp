// The display on SDL2: a borderless window over the primary screen with an OpenGL 1.1
// compatibility context. The window, context and textures live until the process ends.
#include <SDL.h>
#include <SDL_opengl.h>
#include <pthread.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <atomic>
#include <csignal>
#include <cstdio>
#include "platform/display.h"
#include "platform/gl_table.h"

// What the display keeps between calls, reached through the table's context.
struct SdlDisplay {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    char failure[256] = "";
    // No frame starts sooner than this many performance-counter ticks after the last swap.
    // Where the swap waits for the vertical blank it never comes back that early, and this
    // changes nothing; where it does not (Xvfb, a driver with vsync turned off), frames
    // would follow each other as fast as the processor draws them, keeping a core busy
    // with pictures nobody sees.
    uint64_t min_frame = 0;
    // The offscreen driver (only when asked for by name) never waits in a swap: Mesa's
    // software renderer then queues every frame for its threads to draw later, and the
    // queue grew by hundreds of megabytes a second at tens of thousands of frames a
    // second. Frames there are finished one by one.
    bool finish_frames = false;
    uint64_t last_swap = 0;
    // A quick press and release can fall between two pumps and never show in the keyboard
    // state, so key-down events are latched as they enter the queue. Written by whichever
    // thread pumps events, read by the frame loop.
    std::atomic<bool> escape_latch{false};
};

static SdlDisplay& sdl_display(void* context) { return *static_cast<SdlDisplay*>(context); }

static int display_watch_keys(void* context, SDL_Event* event) {
    SdlDisplay& display = sdl_display(context);
    if (event->type == SDL_KEYDOWN && event->key.keysym.scancode == SDL_SCANCODE_ESCAPE)
        display.escape_latch.store(true);
    // Closing the window (its button, the window manager) ends the show as Escape does.
    if (event->type == SDL_QUIT ||
        (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_CLOSE))
        display.escape_latch.store(true);
    return 1;
}

static void display_fail(SdlDisplay& display, const char* format, const char* detail) {
    SDL_snprintf(display.failure, sizeof display.failure, format, detail);
}

// SDL falls back on drivers that draw where nobody sees (offscreen, dummy) when no real
// display answers: a show there would run unseen for good. They count only when named in
// SDL_VIDEODRIVER.
static bool display_driver_shows_nothing() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return true;
    if (SDL_strcasecmp(driver, "offscreen") != 0 && SDL_strcasecmp(driver, "dummy") != 0) return false;
    const char* requested = SDL_getenv("SDL_VIDEODRIVER");
    return !requested || !SDL_strcasestr(requested, driver);
}

// Why no display that shows something opened, with what SDL said about it.
static void display_explain_no_display(SdlDisplay& display, const char* sdl_error) {
    const char* x11 = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    char where[160];
    if (x11 && *x11)
        SDL_snprintf(where, sizeof where, "no X server answers at DISPLAY=%s", x11);
    else if (wayland && *wayland)
        SDL_snprintf(where, sizeof where, "no Wayland compositor answers at WAYLAND_DISPLAY=%s", wayland);
    else
        SDL_snprintf(where, sizeof where, "neither DISPLAY nor WAYLAND_DISPLAY is set");
    if (sdl_error && *sdl_error)
        SDL_snprintf(display.failure, sizeof display.failure, "%s (%s)", where, sdl_error);
    else
        SDL_snprintf(display.failure, sizeof display.failure, "%s", where);
}

static void display_request_attributes(int alpha_bits) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, alpha_bits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
}

static bool display_open_window(SdlDisplay& display, const SDL_Rect& bounds, int alpha_bits, uint32_t style) {
    display_request_attributes(alpha_bits);
    // Titled borderless too: the window list and task switcher name the full-screen show.
    display.window = SDL_CreateWindow("wq", bounds.x, bounds.y,
                                      bounds.w, bounds.h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | style);
    if (!display.window) return false;
    display.gl = SDL_GL_CreateContext(display.window);
    if (display.gl) return true;
    SDL_DestroyWindow(display.window);
    display.window = nullptr;
    return false;
}

static bool display_sdl_create(void* context, const DisplayOptions& options) {
    SdlDisplay& display = sdl_display(context);
    display.failure[0] = '\0';
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        display_explain_no_display(display, SDL_GetError());
        return false;
    }
    if (display_driver_shows_nothing()) {
        // SDL said nothing about the drivers it passed over; what it says of the one that
        // would show something, tried again alone, is the reason.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        const char* x11 = SDL_getenv("DISPLAY");
        const char* retry = x11 && *x11 ? "x11" : "wayland";
        SDL_ClearError();
        if (SDL_VideoInit(retry) == 0) SDL_VideoQuit();
        display_explain_no_display(display, SDL_GetError());
        return false;
    }
    // The desktop's own mode: the screen is covered at its current resolution and the
    // mode is never changed.
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) != 0) {
        display_fail(display, "%s", SDL_GetError());
        return false;
    }
    uint32_t style = SDL_WINDOW_BORDERLESS;
    if (options.window) {
        // The view's own 4:3 shape, two thirds of the screen's height, in the middle.
        const int height = bounds.h * 2 / 3;
        bounds = SDL_Rect{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, height * 4 / 3, height};
        style = 0;
    } else {
        SDL_ShowCursor(SDL_DISABLE);
    }
    // 32 colour bits means an alpha channel where the visual has one; a visual without
    // alpha still has the 24 bits of colour the pictures need.
    if (!display_open_window(display, bounds, 8, style) && !display_open_window(display, bounds, 0, style)) {
        display_fail(display, "cannot open an OpenGL window: %s", SDL_GetError());
        return false;
    }
    if (SDL_GL_MakeCurrent(display.window, display.gl) != 0) {
        display_fail(display, "cannot use the OpenGL context: %s", SDL_GetError());
        return false;
    }
    // Wait for the vertical blank where the driver offers it, so that the loop does not
    // draw frames nobody sees; where it doesn't, frames follow each other freely.
    SDL_GL_SetSwapInterval(1);
    SDL_AddEventWatch(display_watch_keys, &display);
    display.finish_frames = SDL_strcasecmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0;
    // Four fifths of the refresh period (60 Hz where the mode does not say): a little
    // early, so that pacing never makes a frame miss its vertical blank.
    SDL_DisplayMode mode;
    const int refresh = SDL_GetWindowDisplayMode(display.window, &mode) == 0 && mode.refresh_rate > 0
                            ? mode.refresh_rate
                            : 60;
    display.min_frame = display.finish_frames ? SDL_GetPerformanceFrequency() / 60
                                              : SDL_GetPerformanceFrequency() * 4 / (5 * static_cast<uint64_t>(refresh));
    return true;
}

static const char* display_sdl_create_failure(void* context) { return sdl_display(context).failure; }

static void display_sdl_show(void* context) {
    SdlDisplay& display = sdl_display(context);
    SDL_ShowWindow(display.window);
    // Raising only acts on a shown window: this is where it can take the keyboard focus.
    SDL_RaiseWindow(display.window);
}

static void display_sdl_poll_message(void*) {
    SDL_Event event;
    SDL_PollEvent(&event);
}

static bool display_sdl_escape_pressed(void* context) {
    SDL_PumpEvents();
    bool down = SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_ESCAPE] != 0;
    bool pressed = sdl_display(context).escape_latch.exchange(false);
    return down || pressed;
}

static void display_sdl_swap(void* context) {
    SdlDisplay& display = sdl_display(context);
    SDL_GL_SwapWindow(display.window);
    if (display.finish_frames) glFinish();
    const uint64_t now = SDL_GetPerformanceCounter();
    if (display.last_swap != 0 && now - display.last_swap < display.min_frame)
        SDL_Delay(static_cast<uint32_t>((display.min_frame - (now - display.last_swap)) * 1000 / SDL_GetPerformanceFrequency()));
    display.last_swap = SDL_GetPerformanceCounter();
}

// SDL shows a box on X11 (and through zenity on Wayland) in a child process it forks and
// waits for. A signal that ends the program while the box waits would leave that process
// and its window on the screen: the child is made to die with the thread that forked it.
// A pthread_atfork handler takes no argument, so the forking process's id is a global.
static std::atomic<pid_t> box_parent{0};

static void display_sdl_box_child_after_fork() {
    const pid_t parent = box_parent.load();
    if (parent == 0) return;   // a fork of nobody's box
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    // The parent may have ended before the line above took effect.
    if (getppid() != parent) _exit(0);
}

// A box that cannot be shown is said on stderr with SDL's reason (the text itself is
// already there: the slideshow prints every box's text).
static void display_sdl_message_box(void*, const char* caption, const char* text) {
    // Once a process: a handler registered again would run again at every fork.
    static const bool fork_watched = pthread_atfork(nullptr, nullptr, display_sdl_box_child_after_fork) == 0;
    (void)fork_watched;
    box_parent.store(getpid());
    const int shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
    box_parent.store(0);
    if (shown != 0) std::fprintf(stderr, "wq: cannot show the %s box: %s\n", caption, SDL_GetError());
}

// The display mode was never changed; shutting SDL down hands the screen back and closes
// the connection to it.
static void display_sdl_restore(void*) { SDL_Quit(); }

Display platform_display() {
    // SDL's video is one a process (SDL_Init, SDL_Quit), and so is the state over it; the
    // functions reach it through the context only.
    static SdlDisplay state;
    Display display{};
    display.context = &state;
    display.create = display_sdl_create;
    display.create_failure = display_sdl_create_failure;
    display.show = display_sdl_show;
    display.poll_message = display_sdl_poll_message;
    display.escape_pressed = display_sdl_escape_pressed;
    display.swap = display_sdl_swap;
    display.message_box = display_sdl_message_box;
    display.restore = display_sdl_restore;
    display_fill_gl(display);
    return display;
}
