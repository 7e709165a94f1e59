// Fixture of the Windows checks under Wine.
//   read_resources PROGRAM.exe
// Prints what Windows itself reads of a program's header and resources, one fact a line:
//   subsystem N                 2 a GUI program, 3 a console program
//   icon SIZE BYTES HASH        each image of icon group 1 (FNV-1a of its bytes, hex)
//   version NAME VALUE          the version resource's strings (language 0409, Unicode)
// Exit status 0, or 1 when the file cannot be read as a program.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bits;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

uint32_t fnv1a(const BYTE* data, DWORD size) {
    uint32_t hash = 2166136261u;
    for (DWORD i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

void print_icons(HMODULE module) {
    HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(1), reinterpret_cast<LPCWSTR>(RT_GROUP_ICON));
    if (!group) return;
    const BYTE* directory = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
    const WORD count = *reinterpret_cast<const WORD*>(directory + 4);
    for (WORD i = 0; i < count; ++i) {
        GroupIconEntry entry;
        CopyMemory(&entry, directory + 6 + i * sizeof entry, sizeof entry);
        HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(entry.id), reinterpret_cast<LPCWSTR>(RT_ICON));
        if (!image) continue;
        const DWORD size = SizeofResource(module, image);
        const BYTE* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, image)));
        std::printf("icon %d %lu %08x\n", entry.width ? entry.width : 256, static_cast<unsigned long>(size),
                    fnv1a(bytes, size));
    }
}

void print_version(const wchar_t* path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0) return;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path, 0, size, block.data())) return;
    const wchar_t* names[] = {L"FileDescription", L"FileVersion", L"ProductName", L"ProductVersion",
                              L"OriginalFilename", L"LegalCopyright"};
    for (const wchar_t* name : names) {
        wchar_t query[80];
        wsprintfW(query, L"\\StringFileInfo\\040904B0\\%s", name);
        wchar_t* value = nullptr;
        UINT length = 0;
        if (VerQueryValueW(block.data(), query, reinterpret_cast<void**>(&value), &length) && value)
            std::printf("version %ls %ls\n", name, value);
    }
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc != 2) {
        std::fprintf(stderr, "usage: read_resources PROGRAM.exe\n");
        return 2;
    }
    HMODULE module = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) {
        std::fprintf(stderr, "read_resources: cannot load %ls\n", argv[1]);
        return 1;
    }
    // A data-file mapping is an image mapping here: the headers sit at the module's base
    // (its low bits mark the kind of mapping).
    const BYTE* base = reinterpret_cast<const BYTE*>(reinterpret_cast<uintptr_t>(module) & ~uintptr_t{3});
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    std::printf("subsystem %d\n", nt->OptionalHeader.Subsystem);
    print_icons(module);
    print_version(argv[1]);
    return 0;
}
