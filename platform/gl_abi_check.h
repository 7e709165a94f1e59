// Included by each display backend after its own GL headers: the GL 1.1 types and the
// enumerants that platform/display.h fixes must be what this platform's GL takes, since
// the backends pass the display's table straight to the GL functions.
#pragma once
#include <cstdint>
#include <type_traits>

#include "platform/display.h"

static_assert(std::is_same_v<GLenum, uint32_t> && std::is_same_v<GLuint, uint32_t> &&
              std::is_same_v<GLint, int32_t> && std::is_same_v<GLsizei, int32_t> &&
              std::is_same_v<GLbitfield, uint32_t>);
static_assert(gl_color_buffer_bit == GL_COLOR_BUFFER_BIT && gl_quads == GL_QUADS &&
              gl_modelview == GL_MODELVIEW && gl_projection == GL_PROJECTION &&
              gl_texture_2d == GL_TEXTURE_2D && gl_unsigned_byte == GL_UNSIGNED_BYTE &&
              gl_luminance == GL_LUMINANCE && gl_texture_mag_filter == GL_TEXTURE_MAG_FILTER &&
              gl_texture_min_filter == GL_TEXTURE_MIN_FILTER && gl_linear == GL_LINEAR);
