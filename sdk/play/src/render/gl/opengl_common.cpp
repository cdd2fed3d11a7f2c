/*
 * Draws YUV pictures, RGBA pictures and solid colour shapes with OpenGL, from GLSL programs kept
 * here as text. A drawable holds geometry, texture names and colour, while a shader holds the
 * program, vertex array and buffer that show it. The upload calls create the textures on demand
 * and load texels; kx_draw then refills the vertex buffer if needed, builds the program when it is
 * missing, binds its inputs and issues the draw. The shader's reset_status_ links these steps: new
 * buffers or a new program set it, and a successful bind clears it.
 */
#include "render/gl/opengl_common.h"

// Has to precede the GL headers, because glext.h declares functions such as glCreateShader only
// when this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>
#include "PlayLog.h"

namespace kxplay {

namespace {

// Clip-space quad; the zoom is a matrix applied to it.
const char *const kYuvVertex = R"(#version 150
in vec2 position;
in vec2 texcoord;
uniform mat4 transform;
out vec2 v_texcoord;
void main()
{
    gl_Position = transform * vec4(position.x, position.y, 0.0, 1.0);
    v_texcoord = texcoord;
}
)";

// Decoded pictures are BT.601 with luma in 16..235 and chroma in 16..240 (what the decoders and
// ffmpeg's default conversion assume); taking luma as full range would wash out black and white.
const char *const kYuvFragment = R"(#version 150
precision highp float;
in vec2 v_texcoord;
uniform lowp sampler2D s_textureY;
uniform lowp sampler2D s_textureU;
uniform lowp sampler2D s_textureV;
out vec4 fragColor;
void main()
{
    float y = 1.164384 * (texture(s_textureY, v_texcoord).r - 0.062745);
    float u = texture(s_textureU, v_texcoord).r - 0.501961;
    float v = texture(s_textureV, v_texcoord).r - 0.501961;
    vec3 rgb = vec3(y + 1.596027 * v, y - 0.391762 * u - 0.812968 * v, y + 2.017232 * u);
    fragColor = vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
)";

// Types 1 and 2 take coordinates 0..1 of the viewport, origin top-left, y downwards.
const char *const kRgbaVertex = R"(#version 150
in vec2 position;
in vec2 texcoord;
out vec2 v_texcoord;
void main()
{
    gl_Position = vec4(2.0 * position.x - 1.0, 1.0 - 2.0 * position.y, 0.0, 1.0);
    v_texcoord = texcoord;
}
)";

// The texel keeps its own alpha, which kx_draw uses to mix the picture with what is already drawn
// when enable_blend_ is set.
const char *const kRgbaFragment = R"(#version 150
precision highp float;
in vec2 v_texcoord;
uniform lowp sampler2D s_textureY;
out vec4 fragColor;
void main()
{
    fragColor = texture(s_textureY, v_texcoord);
}
)";

// Same mapping as for RGBA: (0, 0) becomes (-1, 1), the top-left corner, and (0.5, 0.25) becomes
// (0, 0.5).
const char *const kSolidVertex = R"(#version 150
in vec2 position;
void main()
{
    gl_Position = vec4(2.0 * position.x - 1.0, 1.0 - 2.0 * position.y, 0.0, 1.0);
}
)";

// Here s_textureY is a plain vec4 colour and not a sampler; bindInputs looks it up under this name
// for colorLocation_.
const char *const kSolidFragment = R"(#version 150
precision highp float;
uniform vec4 s_textureY;
out vec4 fragColor;
void main()
{
    fragColor = s_textureY;
}
)";

// Returns 0 on failure, after logging the start of the compiler's message and deleting the shader
// object.
GLuint compile(GLenum kind, const char *source)
{
    GLuint shader = glCreateShader(kind);
    if (!shader)
        return 0;
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[256] = {};
        glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        PlayLog("===tarvo shader compile failed: %s\n", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// A type that is neither YUV nor RGBA gets the solid pair. The fragment shader is compiled only
// once the vertex shader has succeeded, so a compile failure leaves at most vs to delete.
GLuint buildProgram(int32_t type)
{
    const char *vertex = type == kDrawableYuv    ? kYuvVertex
                         : type == kDrawableRgba ? kRgbaVertex
                                                 : kSolidVertex;
    const char *fragment = type == kDrawableYuv    ? kYuvFragment
                           : type == kDrawableRgba ? kRgbaFragment
                                                   : kSolidFragment;
    GLuint vs = compile(GL_VERTEX_SHADER, vertex);
    GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, fragment) : 0;
    if (!vs || !fs) {
        if (vs)
            glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs); // the program keeps them while attached
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[256] = {};
        glGetProgramInfoLog(program, sizeof log - 1, nullptr, log);
        PlayLog("===tarvo shader link failed: %s\n", log);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Runs once per drawable until kx_release clears init_. Both kx_draw and loadTexels call it, so
// whichever comes first creates the textures. The filter is chosen here, so nearest_ must be set
// before that first call to have an effect.
void setUpTextures(kx_texture &texture)
{
    if (texture.init_)
        return;
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    if (!texture.enable_blend_)
        glDisable(GL_BLEND);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (texture.count_ > 0) {
        glGenTextures(texture.count_, texture.textures_);
        for (int i = 0; i < texture.count_; ++i) {
            glBindTexture(GL_TEXTURE_2D, texture.textures_[i]);
            const GLint filter = texture.nearest_ ? GL_NEAREST : GL_LINEAR;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            // No real picture has size 0, so the first loadTexels finds a mismatch and allocates
            // storage.
            texture.texWidth_[i] = texture.texHeight_[i] = 0;
        }
    }
    texture.init_ = true;
}

// Shared by the three upload calls. Storage is allocated only when the size differs from the last
// one recorded for this index; otherwise the texels are replaced in place. It binds on the active
// texture unit, which kx_draw leaves at unit 0.
void loadTexels(kx_texture &texture, int index, GLint internalFormat, GLenum format, const uint8_t *data,
                int width, int height, int rowLengthPixels)
{
    setUpTextures(texture);
    glBindTexture(GL_TEXTURE_2D, texture.textures_[index]);
    // GL would otherwise assume rows padded to 4 bytes, which skews a single-channel plane whose
    // row length is not a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Lets rows be longer than the picture: a plane 1918 wide with a stride of 1920 has its last 2
    // bytes per row skipped.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLengthPixels);
    if (texture.texWidth_[index] != width || texture.texHeight_[index] != height) {
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, data);
        texture.texWidth_[index] = width;
        texture.texHeight_[index] = height;
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, data);
    }
    // Pixel store settings belong to the context, so a row length left behind would distort the
    // next upload made elsewhere.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Binds attributes and uniforms of a freshly used program. False when one is missing.
bool bindInputs(kx_texture &texture, kx_shader &shader)
{
    // The program must be current and the shader's vertex array and buffer bound, since glUniform
    // calls write to the current program and the attribute pointers are recorded in the vertex
    // array. That is why kx_draw needs to do this only after a reset.
    const GLuint program = shader.program_;
    shader.positionLocation_ = glGetAttribLocation(program, "position");
    if (shader.positionLocation_ < 0)
        return false;
    if (shader.type_ == kDrawableSolid) {
        glEnableVertexAttribArray(static_cast<GLuint>(shader.positionLocation_));
        // Solid vertices are x and y alone, so one vertex is 2 floats, or 8 bytes.
        glVertexAttribPointer(static_cast<GLuint>(shader.positionLocation_), 2, GL_FLOAT, GL_FALSE, 8,
                              nullptr);
        shader.colorLocation_ = glGetUniformLocation(program, "s_textureY");
        if (shader.colorLocation_ < 0)
            return false;
        // Starts from the colour cached in the shader; kx_draw then compares it with the
        // drawable's colour and updates the uniform if they differ.
        glUniform4f(shader.colorLocation_, shader.r_, shader.g_, shader.b_, shader.a_);
        return true;
    }
    shader.texcoordLocation_ = glGetAttribLocation(program, "texcoord");
    if (shader.texcoordLocation_ < 0)
        return false;
    glEnableVertexAttribArray(static_cast<GLuint>(shader.positionLocation_));
    // A textured vertex is x, y, u, v: 16 bytes in all, with the texture coordinates starting at
    // byte 8.
    glVertexAttribPointer(static_cast<GLuint>(shader.positionLocation_), 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(shader.texcoordLocation_));
    glVertexAttribPointer(static_cast<GLuint>(shader.texcoordLocation_), 2, GL_FLOAT, GL_FALSE, 16,
                          reinterpret_cast<const void *>(8));
    if (shader.type_ == kDrawableRgba) {
        const GLint sampler = glGetUniformLocation(program, "s_textureY");
        if (sampler < 0)
            return false;
        glUniform1i(sampler, 0);
        return true;
    }
    const char *const samplers[3] = {"s_textureY", "s_textureU", "s_textureV"};
    for (int i = 0; i < 3; ++i) {
        const GLint location = glGetUniformLocation(program, samplers[i]);
        if (location < 0)
            return false;
        // Sampler i reads texture unit i, matching the order in which kx_draw binds textures_[i],
        // so plane 0 has to be Y, 1 U and 2 V.
        glUniform1i(location, i);
    }
    shader.transformLocation_ = glGetUniformLocation(program, "transform");
    if (shader.transformLocation_ < 0)
        return false;
    glUniformMatrix4fv(shader.transformLocation_, 1, GL_FALSE, texture.transform_);
    return true;
}

} // namespace

void kx_texture_init_quad(kx_texture &texture, int32_t type)
{
    // Four vertices of x, y, u, v. The bottom-left corner (-1, -1) has v = 1 and the top-left (-1,
    // 1) has v = 0, which puts texture row 0 at the top.
    static const float kQuad[16] = {-1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0, -1, 1, 0, 0};
    texture.type_ = type;
    texture.count_ = type == kDrawableYuv ? 3 : 1;
    texture.mode_ = GL_TRIANGLE_FAN;
    texture.element_count_ = 4;
    texture.element_loop_count_ = 1;
    // Counted in bytes, not floats: 16 floats give 64, the size glBufferData expects.
    texture.point_count_ = sizeof kQuad;
    std::memcpy(texture.point_data_, kQuad, sizeof kQuad);
    texture.vertex_changed_ = true;
    texture.enable_blend_ = type == kDrawableRgba;
}

void kx_texture_init_solid(kx_texture &texture)
{
    texture.type_ = kDrawableSolid;
    texture.count_ = 0;
    // With a count of 0 kx_draw returns false, so nothing appears until the caller fills in
    // vertices and counts.
    texture.element_count_ = 0;
    texture.element_loop_count_ = 0;
    texture.point_count_ = 0;
}

bool kx_upload_vertices(kx_texture &texture, kx_shader &shader)
{
    if (!shader.vertex_buffer_) {
        glGenVertexArrays(1, &shader.vertex_array_);
        glGenBuffers(1, &shader.vertex_buffer_);
        if (!shader.vertex_array_ || !shader.vertex_buffer_) {
            kx_release(shader);
            return false;
        }
        // A new vertex array has no attribute pointers, so this makes kx_draw run bindInputs again
        // even if the program already exists.
        shader.reset_status_ = true;
    }
    glBindVertexArray(shader.vertex_array_);
    glBindBuffer(GL_ARRAY_BUFFER, shader.vertex_buffer_);
    // The buffer belongs to the shader, not to the drawable, so RGBA vertices are compared by
    // content with the last ones uploaded. This also notices when a different drawable is drawn
    // with the same shader. Other types rely on vertex_changed_.
    if (texture.type_ == kDrawableRgba) {
        if (shader.reset_status_ ||
            std::memcmp(shader.rgba_vertex_, texture.point_data_, sizeof shader.rgba_vertex_)) {
            glBufferData(GL_ARRAY_BUFFER, texture.point_count_, texture.point_data_, GL_DYNAMIC_DRAW);
            std::memcpy(shader.rgba_vertex_, texture.point_data_, sizeof shader.rgba_vertex_);
        }
    } else if (texture.vertex_changed_ || shader.reset_status_) {
        glBufferData(GL_ARRAY_BUFFER, texture.point_count_, texture.point_data_, GL_DYNAMIC_DRAW);
        texture.vertex_changed_ = false;
    }
    return true;
}

// The order matters: the vertex array and buffer are bound first, then the program is made
// current, and only then can bindInputs or the uniform updates work.
bool kx_draw(kx_texture &texture, kx_shader &shader)
{
    if (texture.element_count_ == 0)
        return false;
    setUpTextures(texture);
    if (!kx_upload_vertices(texture, shader))
        return false;
    if (!shader.program_) {
        shader.program_ = buildProgram(shader.type_);
        if (!shader.program_)
            return false;
        shader.reset_status_ = true;
    }
    glUseProgram(shader.program_);
    if (shader.reset_status_) {
        // The buffer may have been filled before this program existed; fill it again for the new bindings.
        glBufferData(GL_ARRAY_BUFFER, texture.point_count_, texture.point_data_, GL_DYNAMIC_DRAW);
        if (texture.type_ == kDrawableRgba)
            std::memcpy(shader.rgba_vertex_, texture.point_data_, sizeof shader.rgba_vertex_);
        // A program lacking an expected input is deleted, so the next draw builds it anew instead
        // of using a half-bound one.
        if (!bindInputs(texture, shader)) {
            glUseProgram(0);
            glDeleteProgram(shader.program_);
            shader.program_ = 0;
            return false;
        }
        shader.reset_status_ = false;
        // For YUV, bindInputs has just sent the matrix, so the pending change is already covered.
        texture.transform_changed_ = false;
    }
    if (texture.transform_changed_) {
        // The location stays -1 for programs without a transform, and the change is then simply
        // dropped.
        if (shader.transformLocation_ >= 0)
            glUniformMatrix4fv(shader.transformLocation_, 1, GL_FALSE, texture.transform_);
        texture.transform_changed_ = false;
    }
    if (texture.type_ == kDrawableSolid) {
        // Uniforms keep their value within a program, so the colour is sent only when it differs
        // from the copy in the shader.
        if (texture.r_ != shader.r_ || texture.g_ != shader.g_ || texture.b_ != shader.b_ ||
            texture.a_ != shader.a_) {
            glUniform4f(shader.colorLocation_, texture.r_, texture.g_, texture.b_, texture.a_);
            shader.r_ = texture.r_;
            shader.g_ = texture.g_;
            shader.b_ = texture.b_;
            shader.a_ = texture.a_;
        }
    } else {
        for (int i = 0; i < texture.count_; ++i) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
            glBindTexture(GL_TEXTURE_2D, texture.textures_[i]);
        }
        // Later uploads bind on the active unit; going back to unit 0 keeps them off the units of
        // U and V.
        glActiveTexture(GL_TEXTURE0);
    }
    if (texture.enable_blend_) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    // Each pass draws one primitive from consecutive vertices: with 4 vertices and 2 loops, the
    // passes start at vertices 0 and 4.
    for (int i = 0; i < texture.element_loop_count_; ++i)
        glDrawArrays(texture.mode_, i * texture.element_count_, texture.element_count_);
    // Blending is context state, so it is switched off again to keep it from affecting the next
    // opaque drawable.
    if (texture.enable_blend_)
        glDisable(GL_BLEND);
    glBindVertexArray(0);
    return true;
}

void kx_upload_plane(kx_texture &texture, int index, const uint8_t *data, int width, int height, int stride)
{
    // One byte per pixel, so the stride in bytes is also the row length in pixels.
    loadTexels(texture, index, GL_R8, GL_RED, data, width, height, stride);
}

void kx_upload_rgba(kx_texture &texture, const uint8_t *data, int width, int height, int strideBytes)
{
    // GL wants the row length in pixels: 7680 bytes become 1920. The stride therefore has to be a
    // multiple of 4.
    loadTexels(texture, 0, GL_RGBA8, GL_RGBA, data, width, height, strideBytes / 4);
    texture.texture_rgba_uploaded_ = true;
}

void kx_upload_bgra(kx_texture &texture, const uint8_t *data, int width, int height, int strideBytes)
{
    // GL reorders the channels while loading, so the RGBA program draws the result unchanged.
    loadTexels(texture, 0, GL_RGBA8, GL_BGRA, data, width, height, strideBytes / 4);
    texture.texture_rgba_uploaded_ = true;
}

// Type, geometry, colour and transform survive, so the next upload or draw can recreate the
// textures. The contents are lost and must be uploaded again.
void kx_release(kx_texture &texture)
{
    if (texture.init_ && texture.count_ > 0)
        glDeleteTextures(texture.count_, texture.textures_);
    for (int i = 0; i < 3; ++i) {
        texture.textures_[i] = 0;
        texture.texWidth_[i] = texture.texHeight_[i] = 0;
    }
    texture.init_ = false;
    texture.texture_rgba_uploaded_ = false;
    texture.vertex_changed_ = true;
}

void kx_release(kx_shader &shader)
{
    if (shader.program_)
        glDeleteProgram(shader.program_);
    if (shader.vertex_buffer_)
        glDeleteBuffers(1, &shader.vertex_buffer_);
    if (shader.vertex_array_)
        glDeleteVertexArrays(1, &shader.vertex_array_);
    shader.program_ = shader.vertex_buffer_ = shader.vertex_array_ = 0;
    // Forces the next draw to refill the buffer and rebind, whatever rgba_vertex_ still holds.
    shader.reset_status_ = true;
}

} // namespace kxplay
