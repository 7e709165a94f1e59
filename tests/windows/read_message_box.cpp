// Fixture of the Windows checks under Wine.
//   read_message_box CAPTION [SECONDS]
// Waits for another program's message box titled CAPTION, prints its text on one line and
// presses its OK button. Exit status 0 when it did, 1 when no such box was shown within
// SECONDS (default 30; a guard against a hung check, not a timing test).
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: read_message_box CAPTION [SECONDS]\n");
        return 2;
    }
    const DWORD limit_ms = static_cast<DWORD>((argc == 3 ? std::atoi(argv[2]) : 30) * 1000);
    const DWORD start = GetTickCount();
    for (;;) {
        // A message box is a dialog, window class "#32770".
        const HWND box = FindWindowA("#32770", argv[1]);
        if (box && IsWindowVisible(box)) {
            // The text is the box's static control with the identifier 0xFFFF.
            char text[256] = {};
            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
            std::printf("%s\n", text);
            std::fflush(stdout);
            PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
            return 0;
        }
        if (GetTickCount() - start > limit_ms) return 1;
        Sleep(50);
    }
}
