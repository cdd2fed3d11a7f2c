// Drawables and programs of the shader views: geometry, textures and colour of one thing to draw, the
// GL program that draws it, and the routine that puts both on screen. All calls need the view's
// context current on the calling thread.
#pragma once
#include <cstdint>

namespace kxplay {

enum : int32_t
{
    kDrawableYuv = 0,   // three single-channel planes, colour conversion in the fragment shader
    kDrawableRgba = 1,  // one RGBA picture
    kDrawableSolid = 2, // one colour, no texture
    kDrawableUnset = 3
};

constexpr int kPointDataFloats = 256;

/** One drawable: vertex data, up to three textures and a colour. */
struct kx_texture
{
    int32_t type_ = kDrawableUnset;
    bool init_ = false;
    int32_t count_ = 0;
    uint32_t textures_[3] = {0, 0, 0};
    float r_ = 0.0f, g_ = 0.0f, b_ = 0.0f, a_ = 1.0f;
    uint32_t mode_ = 0x0006; // GL_TRIANGLE_FAN
    int32_t element_count_ = 0;
    int32_t element_loop_count_ = 0;
    int32_t point_count_ = 0; // bytes of point_data_ in use
    float point_data_[kPointDataFloats] = {};
    bool vertex_changed_ = false;
    bool enable_blend_ = false;
    bool nearest_ = false; // nearest texel instead of bilinear (a picture drawn one texel per pixel)
    bool texture_rgba_uploaded_ = false;
    bool transform_changed_ = false;
    float transform_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // Texture sizes last allocated, so a picture of the same size only replaces the texels.
    int32_t texWidth_[3] = {0, 0, 0};
    int32_t texHeight_[3] = {0, 0, 0};
};

/** One GL program with its vertex buffer. */
struct kx_shader
{
    int32_t type_ = kDrawableUnset;
    uint32_t vertex_buffer_ = 0;
    uint32_t vertex_array_ = 0;
    uint32_t program_ = 0;
    float r_ = 0.0f, g_ = 0.0f, b_ = 0.0f, a_ = 1.0f;
    float rgba_vertex_[16] = {};
    bool reset_status_ = true;

    // Locations found when the program was bound.
    int32_t positionLocation_ = -1;
    int32_t texcoordLocation_ = -1;
    int32_t transformLocation_ = -1;
    int32_t colorLocation_ = -1;
};

/** Sets a drawable up as a quad of type: a fan of four vertices (x, y, u, v) over the whole
 *  target, texture row 0 at the top. */
void kx_texture_init_quad(kx_texture &texture, int32_t type);

/** Sets a drawable up for solid colour primitives (no texture, no vertices yet). */
void kx_texture_init_solid(kx_texture &texture);

/** Creates the vertex array and buffer on first use and uploads the drawable's vertices when they
 *  changed. Returns false when the buffers could not be created. */
bool kx_upload_vertices(kx_texture &texture, kx_shader &shader);

/** Draws the drawable with the shader (building and binding the program as needed).
 *  Returns false when nothing was drawn (no program, no vertices). */
bool kx_draw(kx_texture &texture, kx_shader &shader);

/** Loads one single-channel plane into texture index of a drawable, rows stride bytes apart. */
void kx_upload_plane(kx_texture &texture, int index, const uint8_t *data, int width, int height, int stride);

/** Loads an RGBA picture (rows strideBytes apart) into texture 0 of a drawable. */
void kx_upload_rgba(kx_texture &texture, const uint8_t *data, int width, int height, int strideBytes);

/** Loads a BGRA picture (rows strideBytes apart) into texture 0 of a drawable. */
void kx_upload_bgra(kx_texture &texture, const uint8_t *data, int width, int height, int strideBytes);

/** Deletes the GL objects of a drawable or a program; they may be set up again later. */
void kx_release(kx_texture &texture);
void kx_release(kx_shader &shader);

} // namespace kxplay
