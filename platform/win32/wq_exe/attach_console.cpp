// wq.exe is a GUI program, so that a double-click opens no console window. Started from a
// console it then has no standard streams: its lines on stderr (the reason for an ERROR
// box) would be lost. Before main, where stderr leads nowhere, the process attaches to the
// console of the program that started it, if any, and writes there. A stream redirected to
// a file or pipe is left as it is. Linked into wq.exe only (not through the platform
// library, whose unreferenced objects the linker leaves out).
#include <windows.h>

#include <cstdio>

namespace {

bool leads_nowhere(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) == FILE_TYPE_UNKNOWN;
}

struct AttachToParentConsole {
    AttachToParentConsole() {
        const bool out = leads_nowhere(STD_OUTPUT_HANDLE);
        const bool err = leads_nowhere(STD_ERROR_HANDLE);
        if (!out && !err) return;
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
        if (out && std::freopen("CONOUT$", "w", stdout)) std::setvbuf(stdout, nullptr, _IOLBF, 4096);
        if (err && std::freopen("CONOUT$", "w", stderr)) std::setvbuf(stderr, nullptr, _IONBF, 0);
    }
};

const AttachToParentConsole attach;

}  // namespace
