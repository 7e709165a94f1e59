// stb's code, compiled from the headers of Debian's libstb-dev into the content tools:
// decoding BMP, PNG and JPEG, scaling, and the deflate coder behind the PNG files they write.
// Its warnings are stb's business: the build compiles this file with -w.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lib/picture_file.h"

// Only the formats the tools read: no other decoder's code is there to be reached.
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO

// The decoder's memory under a cap: a file whose header lies about its size, or whose
// chunks expand beyond it, fails with "outofmem" instead of taking the machine's memory.
// And zero-filled: a corrupt deflate stream can make this version copy output bytes it
// never wrote (a distance code of 30 or 31 is taken as distance 0), which would otherwise
// give a different picture on every run.
namespace {

std::atomic<size_t> stb_bytes_in_use{0};

struct alignas(std::max_align_t) BlockHeader {
    size_t size;
};

void* capped_malloc(size_t size) {
    if (size > picture_decode_memory_cap - stb_bytes_in_use.load()) return nullptr;
    auto* block = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + size));
    if (!block) return nullptr;
    block->size = size;
    stb_bytes_in_use += size;
    return block + 1;
}

void capped_free(void* p) {
    if (!p) return;
    BlockHeader* block = static_cast<BlockHeader*>(p) - 1;
    stb_bytes_in_use -= block->size;
    std::free(block);
}

void* capped_realloc(void* p, size_t size) {
    if (!p) return capped_malloc(size);
    BlockHeader* block = static_cast<BlockHeader*>(p) - 1;
    const size_t old_size = block->size;
    if (size > old_size && size - old_size > picture_decode_memory_cap - stb_bytes_in_use.load()) return nullptr;
    auto* grown = static_cast<BlockHeader*>(std::realloc(block, sizeof(BlockHeader) + size));
    if (!grown) return nullptr;
    if (size > old_size) std::memset(reinterpret_cast<uint8_t*>(grown + 1) + old_size, 0, size - old_size);
    grown->size = size;
    stb_bytes_in_use += size;
    stb_bytes_in_use -= old_size;
    return grown + 1;
}

}  // namespace

#define STBI_MALLOC(size) capped_malloc(size)
#define STBI_REALLOC(p, size) capped_realloc(p, size)
#define STBI_FREE(p) capped_free(p)

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
