#include "app/image_pack.h"
#include "module/file_stream.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

void expand_picture(const uint8_t* pixels, uint8_t* texture_image) {
    for (int row = 0; row < picture_size; row++) {
        const uint8_t* row_bytes = pixels + row * (picture_size / 8);
        for (int column = 0; column < picture_size; column++) {
            int bit = (row_bytes[column >> 3] >> (7 - (column & 7))) & 1;
            texture_image[column * picture_size + row] = uint8_t(-bit);
        }
    }
}

// Reads up to count bytes and zero-fills whatever the file no longer holds.
static void load_image_pack_read(uint8_t* buffer, size_t count, FILE* file) {
    size_t got = std::fread(buffer, 1, count, file);
    if (got < count) std::memset(buffer + got, 0, count - got);
}

Result<ImagePackError> load_image_pack(const Display& display, uint32_t* picture_textures, const char* path) {
    // A FIFO would hold the show in its open for good, with no window and no word.
    if (const char* refusal = file_stream_refusal(path))
        return result_failed(ImagePackError::cannot_open, "cannot open", refusal);
    FILE* file = file_open(path, "rb");
    if (!file) return result_failed(ImagePackError::cannot_open, "cannot open", std::strerror(errno));
    // One pixel buffer and one texture image serve all records in turn: the GL copies the
    // image when the texture is defined.
    std::vector<uint8_t> pack_header(pack_header_bytes), pack_pixels(pack_pixel_bytes),
        pack_texture_image(texture_image_bytes);
    display.gen_textures(display.context, picture_count, picture_textures);
    for (int n = 0; n < picture_count; n++) {
        load_image_pack_read(pack_header.data(), pack_header.size(), file);
        load_image_pack_read(pack_pixels.data(), pack_pixels.size(), file);
        expand_picture(pack_pixels.data(), pack_texture_image.data());
        display.bind_texture(display.context, gl_texture_2d, picture_textures[n]);
        // Internal format 3: three components, each the luminance.
        display.tex_image_2d(display.context, gl_texture_2d, 0, 3, picture_size, picture_size, 0, gl_luminance,
                             gl_unsigned_byte, pack_texture_image.data());
        display.tex_parameteri(display.context, gl_texture_2d, gl_texture_min_filter, int32_t(gl_linear));
        display.tex_parameteri(display.context, gl_texture_2d, gl_texture_mag_filter, int32_t(gl_linear));
    }
    std::fclose(file);
    return result_ok<ImagePackError>();
}
