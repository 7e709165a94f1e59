// The display on Win32 and WGL: an instance of the system's own "Edit" window class over
// the primary screen, so that no window class or window procedure of our own is needed.
// Its messages are taken off the queue one per frame and never dispatched. The window,
// device context and rendering context live until the process ends.
#include <windows.h>
#include <GL/gl.h>

#include "platform/display.h"
#include "platform/gl_table.h"

// What the display keeps between calls, reached through the table's context.
struct Win32Display {
    HWND window = nullptr;
    HDC dc = nullptr;
    MSG message{};
    char failure[160] = "";
};

static Win32Display& win32_display(void* context) { return *static_cast<Win32Display*>(context); }

// Double-buffered RGBA with 32 colour bits and a 16-bit depth buffer; every other field 0.
static const PIXELFORMATDESCRIPTOR display_pixel_format = {
    sizeof(PIXELFORMATDESCRIPTOR), 1, PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER,
    PFD_TYPE_RGBA, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, PFD_MAIN_PLANE, 0, 0, 0, 0};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);

static bool display_win32_fail(Win32Display& display, const char* step) {
    wsprintfA(display.failure, "%s failed (Windows error %lu)", step, GetLastError());
    return false;
}

static bool display_win32_create(void* context, const DisplayOptions& options) {
    Win32Display& display = win32_display(context);
    display.failure[0] = '\0';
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
    display.window = CreateWindowExA(WS_EX_APPWINDOW, "Edit", nullptr, style, x, y,
                                     width, height, nullptr, nullptr, nullptr, nullptr);
    if (!display.window) return display_win32_fail(display, "CreateWindowExA");
    // The title, in both modes (the taskbar and task switcher name the full-screen show
    // too). An edit control keeps the text it is given as its contents: the window's own
    // title is set past it, by the default handler.
    DefWindowProcA(display.window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("wq"));
    display.dc = GetDC(display.window);
    if (!display.dc) return display_win32_fail(display, "GetDC");
    const int format = ChoosePixelFormat(display.dc, &display_pixel_format);
    if (format == 0 || !SetPixelFormat(display.dc, format, nullptr))
        return display_win32_fail(display, "SetPixelFormat");
    const HGLRC gl = wglCreateContext(display.dc);
    if (!gl || !wglMakeCurrent(display.dc, gl)) return display_win32_fail(display, "wglCreateContext");
    SetForegroundWindow(display.window);
    SetFocus(display.window);
    return true;
}

static const char* display_win32_create_failure(void* context) { return win32_display(context).failure; }

static void display_win32_show(void* context) { ShowWindow(win32_display(context).window, SW_SHOW); }

static void display_win32_poll_message(void* context) {
    Win32Display& display = win32_display(context);
    PeekMessageA(&display.message, display.window, 0, 0, PM_REMOVE);
}

// The low bit reports a press since the previous call, the high bit the key held now.
static bool display_win32_escape_pressed(void*) { return GetAsyncKeyState(VK_ESCAPE) != 0; }

static void display_win32_swap(void* context) { SwapBuffers(win32_display(context).dc); }

static void display_win32_message_box(void*, const char* caption, const char* text) {
    MessageBoxA(nullptr, text, caption, MB_OK);
}

// The mode was never changed; this drops any change a driver may still hold for us.
static void display_win32_restore(void*) { ChangeDisplaySettingsA(nullptr, 0); }

Display platform_display() {
    // One window a process, as the slideshow shows it; the functions reach it through the
    // context only.
    static Win32Display state;
    Display display{};
    display.context = &state;
    display.create = display_win32_create;
    display.create_failure = display_win32_create_failure;
    display.show = display_win32_show;
    display.poll_message = display_win32_poll_message;
    display.escape_pressed = display_win32_escape_pressed;
    display.swap = display_win32_swap;
    display.message_box = display_win32_message_box;
    display.restore = display_win32_restore;
    display_fill_gl(display);
    return display;
}
