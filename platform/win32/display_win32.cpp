// The display on Win32 and WGL: an instance of the system's own "Edit" window class over
// the primary screen, so that no window class or window procedure of our own is needed.
// Its messages are taken off the queue one per frame and never dispatched. The window,
// device context and rendering context live until the process ends.
#include <windows.h>
#include <GL/gl.h>

#include "platform/display.h"
#include "platform/gl_abi_check.h"

static HWND display_window = nullptr;
static HDC display_dc = nullptr;
static MSG display_message;

// Double-buffered RGBA with 32 colour bits and a 16-bit depth buffer; every other field 0.
static const PIXELFORMATDESCRIPTOR display_pixel_format = {
    sizeof(PIXELFORMATDESCRIPTOR), 1, PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER,
    PFD_TYPE_RGBA, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, PFD_MAIN_PLANE, 0, 0, 0, 0};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);

static char display_failure[160];

static bool display_win32_fail(const char* step) {
    wsprintfA(display_failure, "%s failed (Windows error %lu)", step, GetLastError());
    return false;
}

static bool display_win32_create(const DisplayOptions& options) {
    display_failure[0] = '\0';
    int x = 0, y = 0, width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    DWORD style = WS_POPUP;
    if (options.window) {
        // A captioned window of the view's 4:3 shape, two thirds of the screen's height, in
        // the middle; the cursor stays.
        const int screen_width = width, screen_height = height;
        height = screen_height * 2 / 3;
        width = height * 4 / 3;
        x = (screen_width - width) / 2;
        y = (screen_height - height) / 2;
        style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    } else {
        ShowCursor(FALSE);
    }
    // Created invisible: nothing is on the screen until the show starts.
    display_window = CreateWindowExA(WS_EX_APPWINDOW, "Edit", nullptr, style, x, y,
                                     width, height, nullptr, nullptr, nullptr, nullptr);
    if (!display_window) return display_win32_fail("CreateWindowExA");
    // The title, in both modes (the taskbar and task switcher name the full-screen show
    // too). An edit control keeps the text it is given as its contents: the window's own
    // title is set past it, by the default handler.
    DefWindowProcA(display_window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("wq"));
    display_dc = GetDC(display_window);
    if (!display_dc) return display_win32_fail("GetDC");
    const int format = ChoosePixelFormat(display_dc, &display_pixel_format);
    if (format == 0 || !SetPixelFormat(display_dc, format, nullptr)) return display_win32_fail("SetPixelFormat");
    const HGLRC context = wglCreateContext(display_dc);
    if (!context || !wglMakeCurrent(display_dc, context)) return display_win32_fail("wglCreateContext");
    SetForegroundWindow(display_window);
    SetFocus(display_window);
    return true;
}

static const char* display_win32_create_failure() { return display_failure; }

static void display_win32_show() { ShowWindow(display_window, SW_SHOW); }

static void display_win32_poll_message() {
    PeekMessageA(&display_message, display_window, 0, 0, PM_REMOVE);
}

// The low bit reports a press since the previous call, the high bit the key held now.
static bool display_win32_escape_pressed() { return GetAsyncKeyState(VK_ESCAPE) != 0; }

static void display_win32_swap() { SwapBuffers(display_dc); }

static void display_win32_message_box(const char* caption, const char* text) {
    MessageBoxA(nullptr, text, caption, MB_OK);
}

// The mode was never changed; this drops any change a driver may still hold for us.
static void display_win32_restore() { ChangeDisplaySettingsA(nullptr, 0); }

// OpenGL's own entry points use the stdcall convention on 32-bit Windows, so the table
// holds plain functions that call them.
static void display_gl_matrix_mode(uint32_t mode) { glMatrixMode(mode); }
static void display_gl_ortho(double left, double right, double bottom, double top,
                             double near_plane, double far_plane) {
    glOrtho(left, right, bottom, top, near_plane, far_plane);
}
static void display_gl_enable(uint32_t capability) { glEnable(capability); }
static void display_gl_gen_textures(int32_t count, uint32_t* names) { glGenTextures(count, names); }
static void display_gl_bind_texture(uint32_t target, uint32_t name) { glBindTexture(target, name); }
static void display_gl_tex_image_2d(uint32_t target, int32_t level, int32_t internal_format,
                                    int32_t width, int32_t height, int32_t border, uint32_t format,
                                    uint32_t type, const void* pixels) {
    glTexImage2D(target, level, internal_format, width, height, border, format, type, pixels);
}
static void display_gl_tex_parameteri(uint32_t target, uint32_t name, int32_t value) {
    glTexParameteri(target, name, value);
}
static void display_gl_clear(uint32_t mask) { glClear(mask); }
static void display_gl_begin(uint32_t mode) { glBegin(mode); }
static void display_gl_tex_coord_2f(float s, float t) { glTexCoord2f(s, t); }
static void display_gl_vertex_2f(float x, float y) { glVertex2f(x, y); }
static void display_gl_end() { glEnd(); }

Display platform_display() {
    Display display{};
    display.create = display_win32_create;
    display.create_failure = display_win32_create_failure;
    display.show = display_win32_show;
    display.poll_message = display_win32_poll_message;
    display.escape_pressed = display_win32_escape_pressed;
    display.swap = display_win32_swap;
    display.message_box = display_win32_message_box;
    display.restore = display_win32_restore;
    display.matrix_mode = display_gl_matrix_mode;
    display.ortho = display_gl_ortho;
    display.enable = display_gl_enable;
    display.gen_textures = display_gl_gen_textures;
    display.bind_texture = display_gl_bind_texture;
    display.tex_image_2d = display_gl_tex_image_2d;
    display.tex_parameteri = display_gl_tex_parameteri;
    display.clear = display_gl_clear;
    display.begin = display_gl_begin;
    display.tex_coord_2f = display_gl_tex_coord_2f;
    display.vertex_2f = display_gl_vertex_2f;
    display.end = display_gl_end;
    return display;
}
