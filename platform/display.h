// The display as the slideshow needs it: one borderless full-screen window with an
// OpenGL 1.1 context, the keyboard's Escape key, a message box, and the few fixed-function
// GL calls that draw a picture. The app sees only this table of functions, so it builds
// without SDL or GL headers and its tests run against a recording double.
#pragma once
#include <cstdint>

// The OpenGL 1.1 enumerants the slideshow uses (values fixed by the GL ABI).
constexpr uint32_t gl_color_buffer_bit = 0x4000;
constexpr uint32_t gl_quads = 0x0007;
constexpr uint32_t gl_modelview = 0x1700;
constexpr uint32_t gl_projection = 0x1701;
constexpr uint32_t gl_texture_2d = 0x0DE1;
constexpr uint32_t gl_unsigned_byte = 0x1401;
constexpr uint32_t gl_luminance = 0x1909;
constexpr uint32_t gl_texture_mag_filter = 0x2800;
constexpr uint32_t gl_texture_min_filter = 0x2801;
constexpr uint32_t gl_linear = 0x2601;

// How the slideshow wants to be shown.
struct DisplayOptions {
    // false: a borderless window covering the primary screen, the cursor hidden.
    // true: an ordinary window of 4:3 shape on the desktop, the cursor left alone.
    bool window = false;
};

// Every function takes the table's `context` first: what a backend keeps between calls
// (its window, its GL context, its latches) lives there, not in globals of its own.
struct Display {
    void* context;

    // Creates the window hidden, as the options say (by default hiding the cursor and
    // covering the primary screen at its current resolution), with a double-buffered RGBA
    // context (32 colour bits, 16-bit depth) made current and the keyboard focus
    // requested. False when that fails, and also when the only display there is shows
    // nothing to anyone (an offscreen or dummy driver not asked for by name).
    bool (*create)(void* context, const DisplayOptions& options);
    // Why the last create failed, one line for the user; "" when the platform cannot tell.
    const char* (*create_failure)(void* context);
    // Makes the window visible.
    void (*show)(void* context);
    // Removes at most one pending window message without waiting for one.
    void (*poll_message)(void* context);
    // True when Escape is down now or was pressed since the previous query, or when the
    // window was asked to close (its close button, the window manager).
    bool (*escape_pressed)(void* context);
    void (*swap)(void* context);
    // A modal box with an OK button and no owner window.
    void (*message_box)(void* context, const char* caption, const char* text);
    // Gives the screen back as it was found.
    void (*restore)(void* context);

    // OpenGL 1.1, one entry per call used.
    void (*matrix_mode)(void* context, uint32_t mode);
    void (*ortho)(void* context, double left, double right, double bottom, double top, double near_plane,
                  double far_plane);
    void (*enable)(void* context, uint32_t capability);
    void (*gen_textures)(void* context, int32_t count, uint32_t* names);
    void (*bind_texture)(void* context, uint32_t target, uint32_t name);
    void (*tex_image_2d)(void* context, uint32_t target, int32_t level, int32_t internal_format, int32_t width,
                         int32_t height, int32_t border, uint32_t format, uint32_t type, const void* pixels);
    void (*tex_parameteri)(void* context, uint32_t target, uint32_t name, int32_t value);
    void (*clear)(void* context, uint32_t mask);
    void (*begin)(void* context, uint32_t mode);
    void (*tex_coord_2f)(void* context, float s, float t);
    void (*vertex_2f)(void* context, float x, float y);
    void (*end)(void* context);
};

// The platform's real display (one backend per platform: SDL2 on Linux).
Display platform_display();
