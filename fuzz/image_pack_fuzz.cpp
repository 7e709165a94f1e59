// Arbitrary bytes as an image pack, read by the slideshow (fourteen textures from whatever
// the file holds) and by wq-unpack (the records and its warnings' checks; any bits make a
// picture, so writing them back as PNG reads nothing of the file's and is left out).
// Neither may read outside a buffer or stop short of fourteen pictures.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/image_pack.h"
#include "lib/picture_file.h"
#include "platform/display_test.h"

namespace {

// One file for the whole run, rewritten for every input: both readers take a name.
const std::string& pack_file() {
    static const std::string path = [] {
        const char* folder = std::getenv("TMPDIR");
        std::string name = std::string(folder && *folder ? folder : "/tmp") + "/image_pack_fuzz.XXXXXX";
        const int fd = mkstemp(name.data());
        if (fd < 0) std::abort();
        close(fd);
        return name;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = pack_file();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();

    DisplayRecorder recorder;
    uint32_t textures[picture_count] = {};
    if (!load_image_pack(display_test(recorder), textures, path.c_str()).ok()) __builtin_trap();
    if (display_test_count(recorder, DisplayCallKind::tex_image_2d) != picture_count) __builtin_trap();

    std::vector<MonoPicture> pictures;
    std::vector<uint8_t> records;
    uint64_t file_bytes = 0;
    if (!picture_file_read_pack(path, pictures, records, file_bytes).ok()) __builtin_trap();
    if (pictures.size() != pack_picture_count || file_bytes != size) __builtin_trap();
    int odd = 0;
    for (size_t n = 0; n < pack_picture_count && (n + 1) * picture_record_bytes <= file_bytes; ++n)
        odd += !picture_record_header_valid(records.data() + n * picture_record_bytes);
    if (odd > pack_picture_count) __builtin_trap();
    return 0;
}
