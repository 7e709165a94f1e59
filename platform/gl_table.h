// Included by each display backend after its own GL headers: the GL part of a Display
// table, each entry the GL 1.1 call itself with the table's context set aside (the GL
// context is current on the thread, which is all GL asks). Plain functions that call GL's
// own entry points, which use the stdcall convention on 32-bit Windows.
#pragma once
#include "platform/gl_abi_check.h"

namespace gl_table {
inline void matrix_mode(void*, uint32_t mode) { glMatrixMode(mode); }
inline void ortho(void*, double left, double right, double bottom, double top, double near_plane, double far_plane) {
    glOrtho(left, right, bottom, top, near_plane, far_plane);
}
inline void enable(void*, uint32_t capability) { glEnable(capability); }
inline void gen_textures(void*, int32_t count, uint32_t* names) { glGenTextures(count, names); }
inline void bind_texture(void*, uint32_t target, uint32_t name) { glBindTexture(target, name); }
inline void tex_image_2d(void*, uint32_t target, int32_t level, int32_t internal_format, int32_t width,
                         int32_t height, int32_t border, uint32_t format, uint32_t type, const void* pixels) {
    glTexImage2D(target, level, internal_format, width, height, border, format, type, pixels);
}
inline void tex_parameteri(void*, uint32_t target, uint32_t name, int32_t value) { glTexParameteri(target, name, value); }
inline void clear(void*, uint32_t mask) { glClear(mask); }
inline void begin(void*, uint32_t mode) { glBegin(mode); }
inline void tex_coord_2f(void*, float s, float t) { glTexCoord2f(s, t); }
inline void vertex_2f(void*, float x, float y) { glVertex2f(x, y); }
inline void end(void*) { glEnd(); }
}  // namespace gl_table

// Fills the GL entries of `display`.
inline void display_fill_gl(Display& display) {
    display.matrix_mode = gl_table::matrix_mode;
    display.ortho = gl_table::ortho;
    display.enable = gl_table::enable;
    display.gen_textures = gl_table::gen_textures;
    display.bind_texture = gl_table::bind_texture;
    display.tex_image_2d = gl_table::tex_image_2d;
    display.tex_parameteri = gl_table::tex_parameteri;
    display.clear = gl_table::clear;
    display.begin = gl_table::begin;
    display.tex_coord_2f = gl_table::tex_coord_2f;
    display.vertex_2f = gl_table::vertex_2f;
    display.end = gl_table::end;
}
