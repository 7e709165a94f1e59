// The display in a browser: the page's canvas, sized to the whole window, with a WebGL
// context on which Emscripten's legacy GL emulation runs the fixed-function calls as they
// are. The context is made through EGL because that path sets the emulation up (a context
// from the html5 API leaves it uninitialised and the first frame throws).
//
// The frame loop stays a plain loop: swap hands control back to the browser until its next
// animation frame (an asynchronous import; the build runs Asyncify over the callers).
// The page hears about the show through optional hooks on Module: wqShow(), wqMessage(caption,
// text), wqRestore(), and reads Module.wqFrames, the count of frames swapped. It ends the
// show as Escape does with wq_stop() (a tap on a touch screen), and after a run asks
// wq_stopped_by_user() whether the run ended that way or at the song's end position.
#include <EGL/egl.h>
#include <GL/gl.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstring>
#include "platform/display.h"
#include "platform/gl_table.h"
#include "platform/web/web_audio.h"


// Sizes the canvas's drawing buffer to the space it takes on the page (device pixels);
// true when that changed it.
EM_JS(int, web_display_fit_canvas, (), {
    var canvas = Module["canvas"];
    var ratio = window.devicePixelRatio || 1;
    var w = Math.max(1, Math.min(8192, Math.round(canvas.clientWidth * ratio)));
    var h = Math.max(1, Math.min(8192, Math.round(canvas.clientHeight * ratio)));
    if (canvas.width == w && canvas.height == h) return 0;
    canvas.width = w;
    canvas.height = h;
    return 1;
});

// The drawing buffer's size, width | height << 16.
EM_JS(uint32_t, web_display_canvas_size, (), {
    var canvas = Module["canvas"];
    return (canvas.width | canvas.height << 16) >>> 0;
});

EM_JS(void, web_display_set_cursor, (int hidden), {
    Module["canvas"].style.cursor = hidden ? "none" : "";
});

EM_JS(void, web_display_notify, (int what), {
    var hook = Module[what == 0 ? "wqShow" : "wqRestore"];
    if (hook) hook();
});

EM_JS(void, web_display_message, (const char* caption, const char* text), {
    var c = UTF8ToString(caption), t = UTF8ToString(text);
    if (Module["wqMessage"]) Module["wqMessage"](c, t);
    else console.error(c + ": " + t);
});

// Ends the frame: the temporary vertex buffers of the GL emulation swap sets (what the
// browser's own main loop would do), and control goes back to the browser, which shows the
// frame, until its next animation frame.
EM_ASYNC_JS(void, web_display_next_frame, (), {
    Module["wqFrames"] = (Module["wqFrames"] | 0) + 1;
    if (typeof GL != "undefined" && GL.newRenderingFrameStarted) GL.newRenderingFrameStarted();
    await new Promise(function(resolve) { requestAnimationFrame(function() { resolve(); }); });
});

namespace {

// What the display keeps between calls. The page runs the show again on the same context:
// like the window elsewhere it lives until the page goes, so a second run finds it and
// starts from a clean view, no textures and no key.
struct WebDisplay {
    EGLDisplay egl_display = EGL_NO_DISPLAY;
    EGLSurface egl_surface = EGL_NO_SURFACE;
    EGLContext egl_context = EGL_NO_CONTEXT;
    // Key events arrive between frames, while the loop waits for the browser: a press is
    // latched until the next query.
    bool escape_down = false;
    bool escape_latch = false;
    // Whether this run's loop was told of a press: the show then ended before its end
    // position.
    bool stopped_by_user = false;
    // The textures of the previous run, deleted when the page runs the show again.
    GLuint run_textures[64] = {};
    GLsizei run_texture_count = 0;
    const char* create_failure = "";
};

// A page has one canvas, and the page's exports (wq_stop, wq_stopped_by_user) take no
// argument: they reach the display here. The table's functions reach it through the
// context.
WebDisplay page_display;

WebDisplay& web_display(void* context) { return *static_cast<WebDisplay*>(context); }

EM_BOOL web_display_key(int type, const EmscriptenKeyboardEvent* event, void* context) {
    if (std::strcmp(event->key, "Escape") != 0 && event->keyCode != 27) return EM_FALSE;
    WebDisplay& display = web_display(context);
    if (type == EMSCRIPTEN_EVENT_KEYDOWN) {
        display.escape_down = true;
        display.escape_latch = true;
    } else {
        display.escape_down = false;
    }
    return EM_TRUE;
}

void web_display_gen_textures(void* context, int32_t count, uint32_t* names) {
    WebDisplay& display = web_display(context);
    glGenTextures(count, names);
    for (int32_t i = 0; i < count && display.run_texture_count < 64; ++i)
        display.run_textures[display.run_texture_count++] = names[i];
}

// WebGL takes no component count for an internal format (1 to 4, as desktop GL 1.1 does):
// it wants the format itself. Luminance kept as three components looks the same.
void web_display_tex_image_2d(void*, uint32_t target, int32_t level, int32_t internal_format, int32_t width,
                              int32_t height, int32_t border, uint32_t format, uint32_t type,
                              const void* pixels) {
    if (internal_format >= 1 && internal_format <= 4) internal_format = static_cast<int32_t>(format);
    glTexImage2D(target, level, internal_format, width, height, border, format, type, pixels);
}

// The whole canvas, as the viewport of a new window is.
void web_display_viewport() {
    const uint32_t size = web_display_canvas_size();
    glViewport(0, 0, static_cast<GLsizei>(size & 0xFFFF), static_cast<GLsizei>(size >> 16));
}

bool web_display_open_context(WebDisplay& display) {
    display.egl_display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display.egl_display == EGL_NO_DISPLAY) return false;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display.egl_display, &major, &minor)) return false;
    // No alpha: the page behind the canvas never shows through.
    const EGLint attributes[] = {EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                                 EGL_DEPTH_SIZE, 16, EGL_NONE};
    EGLConfig config;
    EGLint configs = 0;
    if (!eglChooseConfig(display.egl_display, attributes, &config, 1, &configs) || configs < 1) return false;
    display.egl_surface = eglCreateWindowSurface(display.egl_display, config, 0, nullptr);
    if (display.egl_surface == EGL_NO_SURFACE) return false;
    const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    display.egl_context = eglCreateContext(display.egl_display, config, EGL_NO_CONTEXT, context_attributes);
    if (display.egl_context == EGL_NO_CONTEXT) return false;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, &display, EM_TRUE, web_display_key);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, &display, EM_TRUE, web_display_key);
    return true;
}

// A page has one canvas: the options (full screen or a window) do not apply.
bool web_display_create(void* context, const DisplayOptions&) {
    WebDisplay& display = web_display(context);
    display.create_failure = "";
    if (display.egl_context == EGL_NO_CONTEXT && !web_display_open_context(display)) {
        display.create_failure = "the browser gave no WebGL context";
        return false;
    }
    if (!eglMakeCurrent(display.egl_display, display.egl_surface, display.egl_surface, display.egl_context)) {
        display.create_failure = "the WebGL context cannot be made current";
        return false;
    }
    if (display.run_texture_count > 0) glDeleteTextures(display.run_texture_count, display.run_textures);
    display.run_texture_count = 0;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    web_display_fit_canvas();
    web_display_viewport();
    web_display_set_cursor(1);
    display.escape_down = false;
    display.escape_latch = false;
    display.stopped_by_user = false;
    return true;
}

const char* web_display_create_failure(void* context) { return web_display(context).create_failure; }

void web_display_show(void*) { web_display_notify(0); }

// Events reach their handlers whenever the loop gives control back to the browser.
void web_display_poll_message(void*) {}

bool web_display_escape_pressed(void* context) {
    WebDisplay& display = web_display(context);
    const bool pressed = display.escape_down || display.escape_latch;
    display.escape_latch = false;
    if (pressed) display.stopped_by_user = true;
    return pressed;
}

// With no threads, the player's poll runs from the audio callback, just after each buffer;
// here only when there is no device (the silent stand-in's clock moves between frames).
void web_display_swap(void*) {
    web_audio_frame_poll();
    web_display_next_frame();
    if (web_display_fit_canvas()) web_display_viewport();
}

void web_display_message_box(void*, const char* caption, const char* text) { web_display_message(caption, text); }

void web_display_restore(void*) {
    web_display_set_cursor(0);
    web_display_notify(1);
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void wq_stop() { page_display.escape_latch = true; }

extern "C" EMSCRIPTEN_KEEPALIVE int wq_stopped_by_user() { return page_display.stopped_by_user ? 1 : 0; }

Display platform_display() {
    Display display{};
    display.context = &page_display;
    display.create = web_display_create;
    display.create_failure = web_display_create_failure;
    display.show = web_display_show;
    display.poll_message = web_display_poll_message;
    display.escape_pressed = web_display_escape_pressed;
    display.swap = web_display_swap;
    display.message_box = web_display_message_box;
    display.restore = web_display_restore;
    display_fill_gl(display);
    display.gen_textures = web_display_gen_textures;
    display.tex_image_2d = web_display_tex_image_2d;
    return display;
}
