/*
 * Draws the three YUV planes of a fisheye picture as one or more dewarped views with OpenGL.
 * KX_GL_Build must run first with the context current; it makes the programs and looks up their
 * locations but fills no mesh buffers, which a draw also needs. KX_FISH_Render then walks the
 * sub-views: KX_FISH_ROTMATRIX turns a view's position and model into a mesh matrix and a texture
 * matrix, and the vertex shader bends one shared grid with them. Border and window outlines come
 * last, on top. Drawing also changes the caller's set, since model transitions and the overlay
 * timeout advance there.
 */
#include "fisheye/FishGl.h"

#include "fisheye/FishLog.h"
#include "fisheye/FishMesh.h"

// Has to stand before the GL headers: glext.h declares the functions beyond the oldest GL only
// when this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/time.h>
#include "PlayLog.h"

namespace kxplay {

namespace {

// Location slots of each program's record.
enum : int
{
    // A slot number means different things by program: slot 3 is mRotPos in program 0 but vColor
    // in programs 1-4. Slots 0 and 1 are the same throughout, which lets bindMesh serve all
    // programs.
    kLocMap = 0,
    kLocPostion = 1,
    // program 0
    kLocRotPos0 = 3,
    kLocRotText = 4,
    kLocVec4Para = 5,
    kLocCylindPara = 6,
    kLocMountMode = 7,
    // programs 1-4
    kLocRotPos = 2,
    kLocColor = 3,
    kLocMount = 4,
    kLocK = 5,
    kLocRangeType = 6,
};

// Indexed by sub-view number, so a view's border and its outline on the big view share a colour.
// Nine rows allow indices 0-8.
const float g_vColor[9][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1},    {1, 1, 0, 1},   {1, 0, 1, 1},
                              {0, 1, 1, 1}, {1, 1, 1, 1}, {0.5f, 1, 0, 1}, {0.5f, 0, 1, 1}};

// Limited-range BT.601, as the plain GL view converts, so flat, dewarped and captured pictures agree.
#define KX_FISH_YUV_TO_RGB                                                                                   \
    "    float y = 1.164384 * (texture(gSamplerY, tc).r - 0.062745);\n"                                      \
    "    float u = texture(gSamplerU, tc).r - 0.501961;\n"                                                   \
    "    float v = texture(gSamplerV, tc).r - 0.501961;\n"                                                   \
    "    fragColor = vec4(clamp(vec3(y + 1.596027 * v, y - 0.391762 * u - 0.812968 * v, y + 2.017232 * u),"  \
    " 0.0, 1.0), 1.0);\n"

// place() computes where a grid point lies under one model, and main() mixes the results of two
// models by fVec4Para.z: 0 shows the first, 1 the second. Model numbers arrive as floats, hence
// the comparisons at .5. fVec4Para.w is the zoom; m maps zoom 1 to 0 and zoom 4 to 1, bending the
// models that use it. The max and min calls keep the square root, division and asin within their
// domains at the rim. Map, turned by mRotText, gives the texture position, with v running the
// other way when fMountMode is 0.
const char *const kDewarpVertex = R"(#version 150
in vec3 Map;
in vec3 Postion;
uniform mat4 mRotPos;
uniform mat4 mRotText;
uniform vec4 fVec4Para;
uniform float fCylindPara;
uniform float fMountMode;
out vec2 TexCoord;
vec4 place(float type, float a, float b, vec3 s)
{
    float m = (fVec4Para.w - 1.0) / 3.0;
    if (type < 0.5)
        return mRotPos * vec4(2.0 * tan(a) * cos(b), 2.0 * tan(a) * sin(b), 0.0, 1.0);
    if (type < 1.5)
        return mRotPos * vec4(s.x / sqrt(max(1.0 - s.y * s.y, 1e-6)), s.y, s.z, 1.0);
    if (type < 2.5)
        return mRotPos * vec4(fCylindPara * b / 3.14, 1.0 - 2.0 * sin(a), 0.0, 1.0);
    if (type < 3.5)
        return mRotPos * vec4((1.0 - m) * sin(-b - 3.14) + m * b / 3.14, 1.0 - 2.0 * sin(a),
                              (1.0 - m) * cos(-b - 3.14), 1.0);
    if (type < 4.5) {
        vec4 d = mRotPos * vec4(Map.x, Map.y, Map.z - 0.259, 1.0);
        float aS = asin(min(sqrt(d.x * d.x / 1.1 + d.y * d.y) / 1.1, 1.0));
        float aT = atan(sqrt(d.x * d.x + d.y * d.y));
        float bS = atan(d.y, d.x);
        float a2 = m * aS + (1.0 - m) * aT;
        return vec4((m + 1.0) * tan(a2) * cos(bS), (m + 1.0) * tan(a2) * sin(bS), cos(a2), 1.0);
    }
    return mRotPos * vec4(s, 1.0);
}
void main()
{
    float a = 1.2 * Postion.x;
    float b = Postion.y;
    vec3 s = vec3(sin(a) * sin(b), sin(a) * cos(b), cos(a));
    float k = fVec4Para.z;
    gl_Position = (1.0 - k) * place(fVec4Para.x, a, b, s) + k * place(fVec4Para.y, a, b, s);
    vec4 t = mRotText * vec4(Map, 1.0);
    if (fMountMode < 0.5)
        TexCoord = vec2((t.x + 1.0) / 2.0, 1.0 - (t.y + 1.0) / 2.0);
    else
        TexCoord = vec2((t.x + 1.0) / 2.0, (t.y + 1.0) / 2.0);
}
)";

// The spliced text relies on the names tc, gSamplerY, gSamplerU, gSamplerV and fragColor. A luma
// of 16/255 comes out as 0 and one of 235/255 as 1 when both chroma values are neutral.
const char *const kYuvFragment = "#version 150\n"
                                 "in vec2 TexCoord;\n"
                                 "uniform sampler2D gSamplerY;\n"
                                 "uniform sampler2D gSamplerU;\n"
                                 "uniform sampler2D gSamplerV;\n"
                                 "out vec4 fragColor;\n"
                                 "void main()\n"
                                 "{\n"
                                 "    vec2 tc = TexCoord;\n" KX_FISH_YUV_TO_RGB "}\n";

// Range outlines: one projection per program, chosen by the text spliced in.
std::string rangeVertex(const char *project)
{
    // project is the body of a function from a point q on the unit sphere to clip space. With
    // range type 0 the outline is divided by the zoom, so zoom 2 halves it, and is lifted onto the
    // sphere: radius 0.6 gets z 0.8. Otherwise only the window's centre is projected, and the
    // shape in Map is drawn around it at a quarter of its size whatever the zoom. OFFSET_Y must be
    // replaced through withOffset before compiling.
    return std::string(R"(#version 150
in vec3 Map;
in vec3 Postion;
uniform mat4 mRotPos;
uniform vec4 vColor;
uniform float fMount;
uniform float fK;
uniform float fRangeType;
vec4 project(vec4 q)
{
)") + project +
           R"(
}
void main()
{
    if (fRangeType == 0.0) {
        vec2 p = Postion.xy / fK;
        vec4 q = mRotPos * vec4(p, cos(asin(min(length(p), 1.0))), 1.0);
        gl_Position = project(q);
    } else {
        vec4 c = project(mRotPos * vec4(0.0, 0.0, 1.0, 1.0));
        gl_Position = vec4(c.x + Map.x / 4.0, c.y + OFFSET_Y, 0.0, 1.0);
    }
}
)";
}

std::string withOffset(std::string text, const char *offset)
{
    // The first occurrence is replaced, and rangeVertex writes the word once. In a text without it
    // find gives npos and replace throws.
    const std::string key = "OFFSET_Y";
    text.replace(text.find(key), key.size(), offset);
    return text;
}

const char *const kColourFragment = R"(#version 150
uniform vec4 vColor;
out vec4 fragColor;
void main()
{
    fragColor = vColor;
}
)";

// A range type other than 0 draws the mesh as it stands; the factor 0.998 keeps its lines just
// inside the viewport edge, where they might otherwise be clipped.
const char *const kOutlineVertex = R"(#version 150
in vec3 Map;
in vec3 Postion;
uniform mat4 mRotPos;
uniform vec4 vColor;
uniform float fMount;
uniform float fK;
uniform float fRangeType;
void main()
{
    if (fRangeType != 0.0) {
        gl_Position = vec4(Map.xy * 0.998, 0.0, 1.0);
    } else {
        vec2 p = Postion.xy / fK;
        gl_Position = mRotPos * vec4(p, cos(asin(min(length(p), 1.0))), 1.0);
    }
}
)";

// The texture position runs against Postion on both axes: -1 becomes 1 and 1 becomes 0.
const char *const kFlatVertex = R"(#version 150
in vec3 Map;
in vec3 Postion;
uniform mat4 mRotPos;
out vec2 vTextureCoord;
void main()
{
    gl_Position = mRotPos * vec4(Map, 1.0);
    vTextureCoord = vec2(1.0 - (Postion.x + 1.0) / 2.0, 1.0 - (Postion.y + 1.0) / 2.0);
}
)";

const char *const kFlatFragment = "#version 150\n"
                                  "in vec2 vTextureCoord;\n"
                                  "uniform sampler2D gSamplerY;\n"
                                  "uniform sampler2D gSamplerU;\n"
                                  "uniform sampler2D gSamplerV;\n"
                                  "out vec4 fragColor;\n"
                                  "void main()\n"
                                  "{\n"
                                  "    vec2 tc = vTextureCoord;\n" KX_FISH_YUV_TO_RGB "}\n";

// Desktop GL has no external-image sampler: a plain 2-D texture stands in.
const char *const kExternalVertex = R"(#version 150
in vec3 Map;
in vec3 Postion;
uniform mat4 mRotPos;
out vec2 vTextureCoord;
void main()
{
    gl_Position = vec4(Map, 1.0);
    vTextureCoord = vec2((Postion.x + 1.0) / 2.0, (Postion.y + 1.0) / 2.0);
}
)";

const char *const kExternalFragment = R"(#version 150
in vec2 vTextureCoord;
uniform sampler2D gSampler;
out vec4 fragColor;
void main()
{
    fragColor = texture(gSampler, vTextureCoord);
}
)";

// Wall-clock time, to be comparable with the tv_sec kept in the set's lastMove.
long wholeSecondsNow()
{
    timeval t{};
    gettimeofday(&t, nullptr);
    return static_cast<long>(t.tv_sec);
}

void uploadMatrix(int32_t location, const Matrix4f &m)
{
    const Matrix4f t = m.Transpose(); // rows of the transpose are the columns GL wants
    glUniformMatrix4fv(location, 1, GL_FALSE, &t.m[0][0]);
}

// Plane i goes to texture unit i. The sampler uniforms belong to the program in use, so
// glUseProgram must come first; samplerSet is 0 for the dewarping program and 1 for the flat one.
void bindPlanes(const kxFISH_SAHDER_S *gl, int samplerSet, const uint32_t planes[3])
{
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, planes[i]);
        glUniform1i(gl->samplers[samplerSet][i], i);
    }
}

// One vertex array serves all meshes and is set up again at each call. The vertex buffer has to be
// bound before the attribute pointers, which capture it. A vertex takes 24 bytes: three floats of
// Map, then three of Postion from byte 12.
void bindMesh(const kxFISH_SAHDER_S *gl, int program, int vertexModel, int indexModel)
{
    glBindVertexArray(gl->vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, gl->vertexBuffers[vertexModel]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl->indexBuffers[indexModel]);
    const int32_t map = gl->locations[program][kLocMap], pos = gl->locations[program][kLocPostion];
    // The location is -1 when the linked program does not use the attribute; cast to unsigned, it
    // would be an invalid index.
    if (map >= 0) {
        glEnableVertexAttribArray(static_cast<GLuint>(map));
        glVertexAttribPointer(static_cast<GLuint>(map), 3, GL_FLOAT, GL_FALSE, 24, nullptr);
    }
    if (pos >= 0) {
        glEnableVertexAttribArray(static_cast<GLuint>(pos));
        glVertexAttribPointer(static_cast<GLuint>(pos), 3, GL_FLOAT, GL_FALSE, 24,
                              reinterpret_cast<const void *>(12));
    }
}

// cell holds left, bottom, width and height as fractions of the area. For an 800 x 600 area at
// (0,0), the cell {0.5, 0.5, 0.5, 0.5} gives the viewport 400, 300, 400, 300; fractions of a pixel
// are cut off.
void viewportOfCell(const kxEGL_INFO_S *t, const float cell[4])
{
    const float W = static_cast<float>(t->width), H = static_cast<float>(t->height);
    glViewport(static_cast<GLint>(static_cast<float>(t->x) + cell[0] * W),
               static_cast<GLint>(static_cast<float>(t->y) + cell[1] * H), static_cast<GLsizei>(cell[2] * W),
               static_cast<GLsizei>(cell[3] * H));
}

void wholeArea(const kxEGL_INFO_S *t)
{
    glViewport(t->x, t->y, t->width, t->height);
}

// The target comes before the start in the argument list: v = 0 gives from, v = 1 gives to, and
// lerp(0.25, 8, 4) is 5.
float lerp(float v, float to, float from)
{
    return v * to + (1.0f - v) * from;
}

// Program 0's per-view uniforms and the draw of one grid.
void drawDewarpedView(kxFISH_SAHDER_S *gl, Pipeline &p, const Matrix4f &texture, int count)
{
    // The dewarping program must be in use and its mesh bound. The null pointer in the draw is an
    // offset into the bound index buffer.
    uploadMatrix(gl->locations[0][kLocRotPos0], p.GetWVOrthoPTrans());
    uploadMatrix(gl->locations[0][kLocRotText], texture);
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, nullptr);
}

} // namespace

uint32_t KX_COMMON_CreateShader(const char *source, uint32_t kind)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    // A failure is logged and the name is still returned, so callers cannot tell from the result;
    // linking with such a shader then fails and is logged as well.
    if (status != GL_TRUE) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        PlayLog("func = %s, value = %d: %s\n", "KX_COMMON_CreateShader", status, log);
    }
    return shader;
}

uint32_t KX_COMMON_CreateProgram(uint32_t vertex, uint32_t fragment)
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof log - 1, nullptr, log);
        PlayLog("func = %s, value = %d: %s\n", "KX_COMMON_CreateProgram", status, log);
    }
    return program;
}

uint32_t KX_COMMON_CreateTexture(uint32_t unit, uint32_t target, int32_t wrap, int32_t filter)
{
    GLuint texture = 0;
    // unit is the GL enum (GL_TEXTURE0 + n), not n. It stays active with the new texture bound to
    // it after the return, and no storage is allocated yet.
    glActiveTexture(unit);
    glGenTextures(1, &texture);
    glBindTexture(target, texture);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
    return texture;
}

uint32_t KX_COMMON_CreateBuffer(uint32_t target, long size, const void *data)
{
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    // size counts bytes. The buffer stays bound to target after the return.
    glBindBuffer(target, buffer);
    glBufferData(target, size, data, GL_STATIC_DRAW);
    return buffer;
}

uint32_t KX_COMMON_CreateFBO(uint32_t texture, uint32_t target, uint32_t attachment)
{
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, target, texture, 0);
    // An incomplete framebuffer is logged and its name returned all the same. The new framebuffer
    // stays bound, so later draws go to it until another is bound.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        PlayLog("func = %s, value = %d\n", "KX_COMMON_CreateFBO", static_cast<int>(status));
    return fbo;
}

void KX_COMMON_DestroyShader(uint32_t name)
{
    // Zero stands for an object that was not created. With this guard in all the destroy helpers,
    // KX_GL_Release on an empty record makes no GL call and needs no context.
    if (name)
        glDeleteShader(name);
}

void KX_COMMON_DestroyProgram(uint32_t name)
{
    if (name)
        glDeleteProgram(name);
}

void KX_COMMON_DestroyTexture(uint32_t name)
{
    if (name)
        glDeleteTextures(1, &name);
}

void KX_COMMON_DestroyBuffer(uint32_t name)
{
    if (name)
        glDeleteBuffers(1, &name);
}

void KX_COMMON_DestroyFBO(uint32_t name)
{
    if (name)
        glDeleteFramebuffers(1, &name);
}

void KX_GL_Build(kxFISH_SAHDER_S *gl)
{
    const std::string range1 = withOffset(rangeVertex("    return q;"), "Map.y / 4.0");
    // The direction around the axis becomes x, with a half turn reaching about 1, and the distance
    // from the axis becomes y: z = 1 gives 1 and z = 0 gives -1, the formula of the panorama
    // models in place(). fMount = -1 turns the picture upside down, so the offset carries the same
    // factor.
    const std::string range2 = withOffset(
        rangeVertex(
            "    return vec4(atan(q.x, q.y) / 3.14, fMount * (1.0 - 2.0 * sin(acos(clamp(q.z, -1.0, 1.0)))),"
            " 0.0, 1.0);"),
        "fMount * Map.y / 4.0");
    // Uses the same x / sqrt(1 - y * y) stretch as the second model in place(), so the outlines
    // fall on the matching picture points.
    const std::string range3 =
        withOffset(rangeVertex("    return vec4(q.x / sqrt(max(1.0 - q.y * q.y, 1e-6)), q.y, 0.0, 1.0);"),
                   "Map.y / 4.0");
    // The position in these two tables is the program number, so their order has to follow the
    // FISH_PROGRAM constants. The range strings must live until the loop below is done, as the
    // table only points into them.
    const char *const vertex[FISH_PROGRAM_COUNT] = {kDewarpVertex,  range1.c_str(), range2.c_str(),
                                                    range3.c_str(), kOutlineVertex, kFlatVertex,
                                                    kExternalVertex};
    const char *const fragment[FISH_PROGRAM_COUNT] = {kYuvFragment,     kColourFragment, kColourFragment,
                                                      kColourFragment,  kColourFragment, kFlatFragment,
                                                      kExternalFragment};
    for (int i = 0; i < FISH_PROGRAM_COUNT; ++i) {
        gl->vertShaders[i] = KX_COMMON_CreateShader(vertex[i], GL_VERTEX_SHADER);
        gl->fragShaders[i] = KX_COMMON_CreateShader(fragment[i], GL_FRAGMENT_SHADER);
        gl->programs[i] = KX_COMMON_CreateProgram(gl->vertShaders[i], gl->fragShaders[i]);
    }
    // Clamping stops linear filtering at the picture's edge from mixing in the opposite edge.
    for (int i = 0; i < 3; ++i)
        gl->textures[i] = KX_COMMON_CreateTexture(GL_TEXTURE0 + static_cast<uint32_t>(i), GL_TEXTURE_2D,
                                                  GL_CLAMP_TO_EDGE, GL_LINEAR);
    for (int i = 0; i < FISH_PROGRAM_COUNT; ++i) {
        int32_t *loc = gl->locations[i];
        // GL ignores a uniform set at location -1, so a slot the program does not have can be
        // written without harm.
        for (int k = 0; k < 9; ++k)
            loc[k] = -1;
        const GLuint p = gl->programs[i];
        loc[kLocMap] = glGetAttribLocation(p, "Map");
        loc[kLocPostion] = glGetAttribLocation(p, "Postion");
        if (i == FISH_PROGRAM_DEWARP) {
            loc[kLocRotPos0] = glGetUniformLocation(p, "mRotPos");
            loc[kLocRotText] = glGetUniformLocation(p, "mRotText");
            loc[kLocVec4Para] = glGetUniformLocation(p, "fVec4Para");
            loc[kLocCylindPara] = glGetUniformLocation(p, "fCylindPara");
            loc[kLocMountMode] = glGetUniformLocation(p, "fMountMode");
        } else if (i <= FISH_PROGRAM_OUTLINE) {
            // Not all four programs use all of these. The fisheye outline program, for one, has no
            // active fMount, so its slot stays -1.
            loc[kLocRotPos] = glGetUniformLocation(p, "mRotPos");
            loc[kLocColor] = glGetUniformLocation(p, "vColor");
            loc[kLocMount] = glGetUniformLocation(p, "fMount");
            loc[kLocK] = glGetUniformLocation(p, "fK");
            loc[kLocRangeType] = glGetUniformLocation(p, "fRangeType");
        } else {
            loc[kLocRotPos] = glGetUniformLocation(p, "mRotPos");
        }
    }
    const char *const samplers[3] = {"gSamplerY", "gSamplerU", "gSamplerV"};
    for (int i = 0; i < 3; ++i) {
        gl->samplers[0][i] = glGetUniformLocation(gl->programs[FISH_PROGRAM_DEWARP], samplers[i]);
        gl->samplers[1][i] = glGetUniformLocation(gl->programs[FISH_PROGRAM_FLAT], samplers[i]);
    }
    // A core profile context cannot draw without a bound vertex array.
    glGenVertexArrays(1, &gl->vertexArray);
}

// Needs the context that owns the objects to be current. Names are set to 0 as they go, so a
// second call finds nothing to delete.
void KX_GL_Release(kxFISH_SAHDER_S *gl)
{
    for (int i = 0; i < FISH_MODEL_COUNT; ++i) {
        KX_COMMON_DestroyBuffer(gl->vertexBuffers[i]);
        KX_COMMON_DestroyBuffer(gl->indexBuffers[i]);
        gl->vertexBuffers[i] = gl->indexBuffers[i] = 0;
    }
    for (uint32_t &t : gl->textures) {
        KX_COMMON_DestroyTexture(t);
        t = 0;
    }
    for (int i = 0; i < FISH_PROGRAM_COUNT; ++i) {
        KX_COMMON_DestroyShader(gl->vertShaders[i]);
        KX_COMMON_DestroyShader(gl->fragShaders[i]);
        KX_COMMON_DestroyProgram(gl->programs[i]);
        gl->vertShaders[i] = gl->fragShaders[i] = gl->programs[i] = 0;
    }
    if (gl->vertexArray)
        glDeleteVertexArrays(1, &gl->vertexArray);
    gl->vertexArray = 0;
}

// Writes the mesh transform to p and the texture turn to texture, but also changes its inputs:
// during a transition roam is overwritten with the blended position, and a cylinder view outside
// one sets roam->zoom and d->progress. Callers therefore read these after the call. The matrices
// follow d->from.model even while the view is changing to d->to.
void KX_FISH_ROTMATRIX(Pipeline *p, Matrix4f *texture, kxFISH_ROAM_PARA_S *roam, kxFISHEYE_DYNAMIC_S *d,
                       int mount, float angle0)
{
    p->WorldPos(0, 0, 0);
    p->SetCamera({0, 0, 1}, {0, 0, 1}, {0, 1, 0});
    float box[4], base;
    if (d->running) {
        // Halfway through a transition from zoom 1 to zoom 3, v is 0.5 and the zoom is 2.
        const float v = d->progress;
        roam->first = lerp(v, d->to.roam.first, d->from.roam.first);
        roam->second = lerp(v, d->to.roam.second, d->from.roam.second);
        roam->zoom = lerp(v, d->to.roam.zoom, d->from.roam.zoom);
        for (int i = 0; i < 4; ++i)
            box[i] = lerp(v, d->to.box[i], d->from.box[i]);
        base = lerp(v, d->to.baseAngle, d->from.baseAngle);
    } else {
        std::memcpy(box, d->from.box, sizeof box);
        base = d->from.baseAngle;
    }
    // These wide depth limits hold during a transition; a still view uses its own pair.
    float nearZ = -10.0f, farZ = 100.0f;
    if (!d->running) {
        nearZ = d->from.nearFar[0];
        farZ = d->from.nearFar[1];
    }
    // Captures by reference, so it sees the values at the time of the call. The cylinder case
    // depends on this, since it changes box, nearZ and farZ first.
    const auto ortho = [&] { p->SetOrthographicProj({box[0], box[1], box[2], box[3], nearZ, farZ}); };
    const bool wall = mount == FISH_MOUNT_WALL || mount == FISH_MOUNT_TILT;
    const float pan = roam->first, tilt = roam->second;
    switch (d->from.model) {
    case FISH_MODEL_PTZ:
    case FISH_MODEL_PANORAMA_180:
    case FISH_MODEL_FISHEYE:
        p->Rotate(base, 0, 0);
        ortho();
        p->Scale(roam->zoom, roam->zoom, roam->zoom);
        // With a ceiling or desktop mount the mesh stays put and pan and tilt turn the texture
        // beneath it.
        if (!wall) {
            texture->InitRotateTransform(0, tilt, pan);
        } else if (d->from.model == FISH_MODEL_PTZ) {
            p->Rotate(0, 0, 0);
            // With angle0 = 0 and a pan of 40, a wall mount gets -90 and a tilted mount -90 - 20 =
            // -110.
            const float z = angle0 - 90.0f - (mount == FISH_MOUNT_TILT ? 0.5f * roam->first : 0.0f);
            texture->InitRotateTransform(roam->first, roam->second, z);
        } else {
            p->Rotate(180, 0, 0);
            texture->InitRotateTransform(0, roam->second, angle0);
        }
        break;
    case FISH_MODEL_PANORAMA_360:
        p->Rotate(base, 0, 0);
        ortho();
        p->Scale(1, 1, 1);
        texture->InitRotateTransform(0, tilt, -pan);
        break;
    case FISH_MODEL_CYLINDER:
        if (!d->running) {
            // The tilt itself drives the change of shape, over 0 to -40. At -20, a is 0.5 and the
            // zoom 2.5; box, depth limits and base angle lie halfway to d->to, and the shader's m
            // is also (2.5 - 1) / 3 = 0.5.
            const float a = tilt / -40.0f;
            d->progress = a;
            roam->zoom = tilt * -3.0f / 40.0f + 1.0f;
            for (int i = 0; i < 4; ++i)
                box[i] = lerp(a, d->to.box[i], d->from.box[i]);
            nearZ = lerp(a, d->to.nearFar[0], d->from.nearFar[0]);
            farZ = lerp(a, d->to.nearFar[1], d->from.nearFar[1]);
            base = lerp(a, d->to.baseAngle, d->from.baseAngle);
        }
        p->Rotate(base, 0, 0);
        ortho();
        p->Scale(1, 1, 1);
        texture->InitRotateTransform(0, 0, pan);
        break;
    case FISH_MODEL_VR:
        p->Rotate(base - tilt, 0, 0);
        ortho();
        p->Scale(1, 1, 1);
        if (mount == FISH_MOUNT_TILT) {
            p->Rotate(base - tilt, roam->first, 0);
            texture->InitRotateTransform(0, 0, angle0 - 0.5f * roam->first);
        } else if (mount == FISH_MOUNT_WALL) {
            p->Rotate(base - tilt, roam->first, 0);
            texture->InitRotateTransform(0, 0, angle0);
        } else {
            // Hides the far side of the curved mesh, which would otherwise be drawn over the near
            // one. Culling stays on after the return; KX_FISH_Render turns it off after its view
            // loop.
            if (d->keepCullingOff != 1) {
                glEnable(GL_CULL_FACE);
                glCullFace(GL_BACK);
            }
            if (mount == FISH_MOUNT_DESKTOP)
                texture->InitRotateTransform(0, 0, pan);
            else
                texture->InitRotateTransform(180, 0, -pan);
        }
        break;
    default:
        break;
    }
}

// Turns the outline of a PTZ window to where that window looks, on the big view drawn by program.
// Signs and axes depend on the mount, as they do in KX_FISH_ROTMATRIX.
void KX_FISH_ROTMATRIX_RANGE(Pipeline *p, const kxFISH_ROAM_PARA_S *roam, int mount, int program)
{
    p->WorldPos(0, 0, 0);
    p->SetCamera({0, 0, 1}, {0, 0, 1}, {0, 1, 0});
    p->Scale(1, 1, 1);
    const bool wall = mount == FISH_MOUNT_WALL || mount == FISH_MOUNT_TILT;
    if (program == FISH_PROGRAM_RANGE_PANORAMA_360) {
        // A pan of 30 stays 30 for mount 0; for the others it becomes 210, together with a half
        // turn about the first axis.
        p->Rotate(mount != 0 ? 180.0f : 0.0f, roam->second, mount != 0 ? roam->first + 180.0f : roam->first);
    } else if ((program == FISH_PROGRAM_RANGE_FISHEYE || program == FISH_PROGRAM_OUTLINE) && !wall) {
        p->Rotate(0, roam->second, mount == FISH_MOUNT_DESKTOP ? -roam->first : roam->first);
    } else if (program == FISH_PROGRAM_RANGE_PANORAMA_180 || program == FISH_PROGRAM_RANGE_FISHEYE ||
               program == FISH_PROGRAM_OUTLINE) {
        p->Rotate(roam->first, -roam->second, -90.0f);
    }
}

void KX_FISH_Render(kxFISH_SAHDER_S *gl, const kxEGL_INFO_S *target, kxFISHEYE_ATTR_S *set,
                    const kxFISHEYE_INITANGLE_S *initAngle, const uint32_t planes[3])
{
    glClearColor(0, 0, 0, 1);
    // The clear is not limited by a viewport, so it has to come before the sub-views and happen
    // once.
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    // Whole seconds are compared: a last move in second 100 hides the border and outlines from
    // second 111 on, until the flag is set again.
    if (wholeSecondsNow() - static_cast<long>(set->lastMove.tv_sec) >= 11)
        set->overlayShown = 0;
    const GLuint dewarp = gl->programs[FISH_PROGRAM_DEWARP];
    glUseProgram(dewarp);
    int maximized = -1;
    // Stops at the first maximized view, which is then drawn alone over the whole area.
    for (int i = 0; i < set->count && maximized < 0; ++i)
        if (set->views[i].maximized)
            maximized = i;

    // While the initial angle is being set, one round view replaces the sub-views, and a running
    // transition does not advance.
    if (initAngle && initAngle->enable) {
        FISH_Render_InitAngle(gl, target, initAngle, planes);
        glFinish();
        return;
    }

    const int32_t *loc = gl->locations[FISH_PROGRAM_DEWARP];
    kxFISHEYE_DYNAMIC_S &d = set->dynamic;
    const float angle0 = initAngle ? initAngle->angle : 0.0f;
    for (int i = 0; i < set->count; ++i) {
        if (maximized >= 0 && i != maximized)
            continue;
        kxFISHEYE_VIEW_S &view = set->views[i];
        if (d.running) {
            // Each view drawn adds a step, so with one view a transition started at 0 takes about
            // fifty frames. At its end the target becomes sub-view 0, and from is set to it so
            // that this pass already draws the finished view.
            d.progress += 0.02f;
            if (d.progress > 1.0f) {
                set->move.inertia = 0;
                d.progress = 0.0f;
                d.keepCullingOff = 0;
                d.running = 0;
                set->views[0] = d.to;
                d.from = d.to;
            }
        } else {
            // Outside a transition both ends are the same view, so the progress has no effect on
            // the shape. A cylinder is the exception: it gets a second end, which its tilt blends
            // towards in KX_FISH_ROTMATRIX.
            d.from = d.to = view;
            if (view.model == FISH_MODEL_CYLINDER) {
                d.to.baseAngle = view.baseAngle - 30.0f;
                d.to.box[0] = -1.0f;
                d.to.box[1] = 1.0f;
                d.to.box[2] = -1.0f;
                d.to.box[3] = 1.0f;
            }
        }
        Pipeline p;
        Matrix4f texture;
        texture.InitIdentity();
        KX_FISH_ROTMATRIX(&p, &texture, &view.roam, &d, set->mount, angle0);
        // Must follow KX_FISH_ROTMATRIX, which may have changed both the progress and the zoom
        // sent here.
        glUniform4f(loc[kLocVec4Para], static_cast<float>(d.from.model), static_cast<float>(d.to.model),
                    d.progress, view.roam.zoom);
        const bool halves = set->mode == 4 || set->mode == 17;
        Matrix4f texture2;
        texture2.InitIdentity();
        if (halves) {
            // Doubles the panorama's width, so a half turn fills the viewport: b = 1.57 lands at x
            // = 1.
            glUniform1f(loc[kLocCylindPara], 2.0f);
            Pipeline p2;
            // A copy, so that the half turn does not reach the stored view.
            kxFISH_ROAM_PARA_S turned = view.roam;
            turned.first += 180.0f;
            KX_FISH_ROTMATRIX(&p2, &texture2, &turned, &d, set->mount, angle0);
        } else {
            glUniform1f(loc[kLocCylindPara], 1.0f);
        }
        // Zero, which flips the texture vertically in the shader, is sent just for a ceiling mount
        // whose model is not the fisheye one.
        const bool mountFlag = set->mount != FISH_MOUNT_CEILING || d.from.model == FISH_MODEL_FISHEYE;
        glUniform1f(loc[kLocMountMode], mountFlag ? 1.0f : 0.0f);
        bindPlanes(gl, 0, planes);
        // The models share this one grid because the vertex shader does the bending.
        bindMesh(gl, FISH_PROGRAM_DEWARP, FISH_MODEL_FISHEYE, FISH_MODEL_FISHEYE);
        if (halves) {
            // GL counts from the bottom, so the unturned half is the lower one. With an odd height
            // of 601 both get 300 rows and the top row stays black.
            glViewport(target->x, target->y, target->width, target->height / 2);
            drawDewarpedView(gl, p, texture, kFishGridIndices);
            glViewport(target->x, target->y + target->height / 2, target->width, target->height / 2);
            drawDewarpedView(gl, p, texture2, kFishGridIndices);
        } else if (maximized >= 0) {
            wholeArea(target);
            drawDewarpedView(gl, p, texture, kFishGridIndicesDrawn);
        } else {
            viewportOfCell(target, view.cell);
            drawDewarpedView(gl, p, texture, kFishGridIndicesDrawn);
        }
    }
    glDisable(GL_CULL_FACE);

    // The border of the selected sub-view.
    const int selected = set->selectedScreen;
    // The big view that carries the outlines gets no border, nor does a maximized view. Without an
    // overlay view, the border appears just in the layout of four.
    if (selected != set->overlayView && set->overlayShown && selected < set->count &&
        ((set->hasOverlay && maximized < 0) || (!set->hasOverlay && maximized < 0 && set->count == 4))) {
        const GLuint outline = gl->programs[FISH_PROGRAM_OUTLINE];
        const int32_t *l = gl->locations[FISH_PROGRAM_OUTLINE];
        glUseProgram(outline);
        bindMesh(gl, FISH_PROGRAM_OUTLINE, FISH_MODEL_OUTLINE, FISH_MODEL_OUTLINE);
        Matrix4f identity;
        identity.InitIdentity();
        // With range type 1 the shader takes the corners from Map alone, so the matrix and the
        // zoom do not influence the border.
        uploadMatrix(l[kLocRotPos], identity);
        glUniform4fv(l[kLocColor], 1, g_vColor[selected]);
        glUniform1f(l[kLocMount], 1.0f);
        glUniform1f(l[kLocK], set->views[selected].roam.zoom);
        glUniform1f(l[kLocRangeType], 1.0f);
        viewportOfCell(target, set->views[selected].cell);
        glDrawElements(GL_LINE_LOOP, 4, GL_UNSIGNED_SHORT, nullptr);
    }

    // The outlines of the PTZ windows on the big view.
    const int overlay = set->overlayView;
    if (set->overlayShown && set->hasOverlay && overlay < set->count &&
        (maximized < 0 || maximized == overlay)) {
        const int program = set->overlayProgram;
        // The number indexes the program tables below, so one outside the range programs ends the
        // drawing here.
        if (program < FISH_PROGRAM_RANGE_FISHEYE || program > FISH_PROGRAM_RANGE_PANORAMA_180)
            return;
        const bool nine = set->count == 9;
        float mountSign = 1.0f;
        if (program == FISH_PROGRAM_RANGE_PANORAMA_360) {
            if (!(nine && set->mount != FISH_MOUNT_CEILING)) {
                glEnable(GL_CULL_FACE);
                glCullFace(GL_BACK);
            }
            if (set->mount == FISH_MOUNT_CEILING)
                mountSign = -1.0f;
        }
        const int32_t *l = gl->locations[program];
        glUseProgram(gl->programs[program]);
        bindMesh(gl, program, FISH_MODEL_RANGE_GRID, FISH_MODEL_RANGE_GRID);
        if (maximized >= 0)
            wholeArea(target);
        else
            viewportOfCell(target, set->views[overlay].cell);
        // With nine sub-views the windows are shown as marks of fixed size; otherwise the outline
        // shrinks as the window zooms in.
        glUniform1f(l[kLocRangeType], nine ? 1.0f : 0.0f);
        for (int i = 0; i < set->count; ++i) {
            if (set->views[i].model != FISH_MODEL_PTZ)
                continue;
            Pipeline p;
            KX_FISH_ROTMATRIX_RANGE(&p, &set->views[i].roam, set->mount, program);
            uploadMatrix(l[kLocRotPos], p.GetWorldTrans());
            glUniform4fv(l[kLocColor], 1, g_vColor[i]);
            glUniform1f(l[kLocMount], mountSign);
            glUniform1f(l[kLocK], set->views[i].roam.zoom);
            // The index buffer holds four frames of 4800 bytes, 2400 short indices each: plain and
            // selected, then the same pair for the layout of nine. A selected window among nine
            // uses frame 3, from byte 14400.
            const int frame = nine ? (i == selected ? 3 : 2) : (i == selected ? 1 : 0);
            glDrawElements(GL_TRIANGLES, kFishRangeFrameIndices, GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void *>(static_cast<uintptr_t>(frame) * 4800));
        }
        glDisable(GL_CULL_FACE);
    }
    glFinish();
}

void KX_FISH_Flip(kxFISH_SAHDER_S *gl, const kxEGL_INFO_S *target, const kxFISHEYE_ATTR_S *set,
                  const uint32_t planes[3])
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    glUseProgram(gl->programs[FISH_PROGRAM_FLAT]);
    bindPlanes(gl, 1, planes);
    bindMesh(gl, FISH_PROGRAM_FLAT, FISH_MODEL_FLAT, FISH_MODEL_FLAT);
    FishTrace("(s32Location[0],s32Location[1]) is (%d,%d)\n", gl->locations[FISH_PROGRAM_FLAT][kLocMap],
              gl->locations[FISH_PROGRAM_FLAT][kLocPostion]);
    // The flat picture follows the last sub-view; with a count of 0 the first entry is used
    // instead of index -1.
    const kxFISHEYE_VIEW_S &last = set->views[set->count > 0 ? set->count - 1 : 0];
    // An empty area counts as one pixel, which avoids a division by zero below.
    const float W = target->width > 0 ? static_cast<float>(target->width) : 1.0f;
    const float H = target->height > 0 ? static_cast<float>(target->height) : 1.0f;
    Pipeline p;
    p.Scale(last.roam.zoom, last.roam.zoom, last.roam.zoom);
    // The position is divided by the area's size: 400 in a width of 800 gives a shift of 0.5. The
    // minus reverses the vertical direction.
    p.WorldPos(last.roam.first / W, -last.roam.second / H, 0);
    uploadMatrix(gl->locations[FISH_PROGRAM_FLAT][kLocRotPos], p.GetWorldTrans());
    wholeArea(target);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    glFinish();
}

void FISH_Render_InitAngle(kxFISH_SAHDER_S *gl, const kxEGL_INFO_S *target, const kxFISHEYE_INITANGLE_S *r,
                           const uint32_t planes[3])
{
    const int32_t *loc = gl->locations[FISH_PROGRAM_DEWARP];
    glUseProgram(gl->programs[FISH_PROGRAM_DEWARP]);
    // Both models are the same and the progress is 0, so the shader shows one fixed shape at zoom
    // 1.
    glUniform4f(loc[kLocVec4Para], 5.0f, 5.0f, 0.0f, 1.0f);
    // Zeroed, so running is 0 and KX_FISH_ROTMATRIX takes box, depth limits and base angle from
    // d.from. r->state is passed as the mount.
    kxFISHEYE_DYNAMIC_S d{};
    d.from.model = FISH_MODEL_FISHEYE;
    d.from.baseAngle = 180.0f;
    const float box[4] = {-1, 1, -1, 1};
    std::memcpy(d.from.box, box, sizeof box);
    d.from.nearFar[0] = -10.0f;
    d.from.nearFar[1] = 100.0f;
    d.from.roam = {0.0f, 0.0f, 1.0f};
    d.to = d.from;
    kxFISH_ROAM_PARA_S roam{0.0f, 0.0f, 1.0f};
    Pipeline p;
    Matrix4f texture;
    texture.InitIdentity();
    KX_FISH_ROTMATRIX(&p, &texture, &roam, &d, r->state, r->angle);
    glUniform1f(loc[kLocCylindPara], 1.0f);
    glUniform1f(loc[kLocMountMode], 1.0f);
    bindPlanes(gl, 0, planes);
    bindMesh(gl, FISH_PROGRAM_DEWARP, FISH_MODEL_FISHEYE, FISH_MODEL_FISHEYE);
    // The rectangle is measured from the top and GL counts from the bottom: height 600, y 100 and
    // h 200 give 300.
    glViewport(static_cast<GLint>(r->x), static_cast<GLint>(static_cast<float>(target->height) - r->y - r->h),
               static_cast<GLsizei>(r->w), static_cast<GLsizei>(r->h));
    drawDewarpedView(gl, p, texture, kFishGridIndicesDrawn);
}

// Draws a single texture, planes[0], over the whole area without any dewarping. It neither clears
// nor waits for GL to finish; that is left to the caller.
void KX_FISH_Orignal(kxFISH_SAHDER_S *gl, const kxEGL_INFO_S *target, const uint32_t planes[3])
{
    glUseProgram(gl->programs[FISH_PROGRAM_EXTERNAL]);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, planes[0]);
    glUniform1i(glGetUniformLocation(gl->programs[FISH_PROGRAM_EXTERNAL], "gSampler"), 0);
    bindMesh(gl, FISH_PROGRAM_EXTERNAL, FISH_MODEL_FLAT_EXT, FISH_MODEL_FLAT_EXT);
    wholeArea(target);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
}

} // namespace kxplay
