/*
 * Draws planar YUV pictures with OpenGL, either flat through a small shader program or through the
 * fisheye dewarper. initParent makes the surface, then the program, textures and quad in its
 * context, and registers the view for capture only when all of that worked. Update checks a
 * picture, opens a frame, lets Init_ fit the textures and pass on a changed mode, uploads the
 * three planes and draws. FishSetMode only records later modes, which reach the dewarper inside
 * the next frame, where the context is current. GL objects are made, used and deleted with that
 * context current.
 */
#include "render/gl/FishEyeAppleRenderImplView.h"

#include "fisheye/FishEyeApi.h"
#include "render/PictureRecord.h"
#include "render/gl/GlViewCapture.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <mutex>

namespace kxplay {

namespace {

constexpr uint32_t kMaxPictureSide = 16384;

// One lock for all fisheye views: their frames are drawn one at a time.
std::mutex g_fishDrawLock;

// Positions are already clip coordinates, so the quad fills the viewport and the picture is
// stretched to the view whatever its aspect ratio.
const char *const kFlatVertex = R"(#version 150
in vec2 position;
in vec2 texcoord;
out vec2 v_texcoord;
void main()
{
    gl_Position = vec4(position, 0.0, 1.0);
    v_texcoord = texcoord;
}
)";

// Limited-range BT.601, as every other view converts.
const char *const kFlatFragment = R"(#version 150
precision highp float;
in vec2 v_texcoord;
uniform sampler2D s_textureY;
uniform sampler2D s_textureU;
uniform sampler2D s_textureV;
out vec4 fragColor;
void main()
{
    float y = 1.164384 * (texture(s_textureY, v_texcoord).r - 0.062745);
    float u = texture(s_textureU, v_texcoord).r - 0.501961;
    float v = texture(s_textureV, v_texcoord).r - 0.501961;
    fragColor = vec4(clamp(vec3(y + 1.596027 * v, y - 0.391762 * u - 0.812968 * v, y + 2.017232 * u), 0.0, 1.0), 1.0);
}
)";

GLuint CreateShader(GLenum kind, const char *source)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint CreateProgram(GLuint vertex, GLuint fragment)
{
    // A shader that failed to compile arrives here as 0, so setupProgram can pass both results on
    // unchecked.
    if (!vertex || !fragment)
        return 0;
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

} // namespace

std::unique_ptr<FishEyeAppleRenderImplView>
FishEyeAppleRenderImplView::initParent(void *window, CBaseRender *, std::string *error)
{
    std::unique_ptr<kxplatform::GlView> surface =
        kxplatform::GlView::create(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)),
                                   {kxplatform::GlProfile::Core32, 1}, error);
    if (!surface)
        return nullptr;
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<FishEyeAppleRenderImplView> view(new FishEyeAppleRenderImplView(std::move(surface)));
    // Stays false when the context cannot be made current and InitOpenGL_ does not run, so that
    // case fails like a bad program.
    bool ok = false;
    view->m_view->runWithContext([&] { ok = view->InitOpenGL_(); });
    if (!ok) {
        if (error)
            *error = "the fisheye view's program or buffers could not be made";
        return nullptr;
    }
    RegisterShownView(window, view->m_view);
    return view;
}

FishEyeAppleRenderImplView::FishEyeAppleRenderImplView(std::shared_ptr<kxplatform::GlView> view)
    : m_view(std::move(view))
{}

FishEyeAppleRenderImplView::~FishEyeAppleRenderImplView()
{
    // The view leaves the capture register first, before its GL objects and window go.
    UnregisterShownView(m_view);
    // A view whose window went away cannot make its context current; its objects go with the context.
    m_view->runWithContext([this] { UnInit_(); });
    if (m_pFishEyeHandle) // no context: only the plain data goes
        fishEyeRealese(&m_pFishEyeHandle);
    m_view->close();
}

bool FishEyeAppleRenderImplView::InitOpenGL_()
{
    glDisable(GL_DITHER);
    if (!setupProgram() || !setupTextures() || !setupVertices())
        return false;
    glUseProgram(m_nProgram);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    m_bIsInitialized = true;
    return true;
}

bool FishEyeAppleRenderImplView::setupProgram()
{
    const GLuint vertex = CreateShader(GL_VERTEX_SHADER, kFlatVertex);
    const GLuint fragment = CreateShader(GL_FRAGMENT_SHADER, kFlatFragment);
    m_nProgram = CreateProgram(vertex, fragment);
    // A linked program keeps its attached shaders: deleting them here only marks them, and they go
    // with the program.
    if (vertex)
        glDeleteShader(vertex);
    if (fragment)
        glDeleteShader(fragment);
    if (!m_nProgram)
        return false;
    m_nPosition = glGetAttribLocation(m_nProgram, "position");
    m_nTexcoord = glGetAttribLocation(m_nProgram, "texcoord");
    m_YSampler = glGetUniformLocation(m_nProgram, "s_textureY");
    m_USampler = glGetUniformLocation(m_nProgram, "s_textureU");
    m_VSampler = glGetUniformLocation(m_nProgram, "s_textureV");
    // GL answers -1 for a name that is missing or was optimised away, so one unused input is
    // enough to fail the set-up.
    return m_nPosition >= 0 && m_nTexcoord >= 0 && m_YSampler >= 0 && m_USampler >= 0 && m_VSampler >= 0;
}

bool FishEyeAppleRenderImplView::setupTextures()
{
    glGenTextures(3, m_nTextureYUV);
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, m_nTextureYUV[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    return m_nTextureYUV[0] && m_nTextureYUV[1] && m_nTextureYUV[2];
}

bool FishEyeAppleRenderImplView::setupVertices()
{
    // Each vertex is x, y, s, t. The bottom corners have t = 1 and the top ones t = 0, so the
    // first uploaded row, which GL places at t = 0, appears at the top of the view.
    static const float quad[16] = {-1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0, -1, 1, 0, 0};
    glGenVertexArrays(1, &VAO);
    glBindVertexArray(VAO);
    glGenBuffers(1, &VBO);
    if (!VBO) {
        glDeleteVertexArrays(1, &VAO);
        VAO = 0;
        return false;
    }
    glBindBuffer(GL_ARRAY_BUFFER, VBO);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(static_cast<GLuint>(m_nPosition));
    // A vertex takes 16 bytes (four floats): the position starts at byte 0, the texture coordinate
    // at byte 8. The bound VAO records both, so drawing only has to bind it.
    glVertexAttribPointer(static_cast<GLuint>(m_nPosition), 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(m_nTexcoord));
    glVertexAttribPointer(static_cast<GLuint>(m_nTexcoord), 2, GL_FLOAT, GL_FALSE, 16,
                          reinterpret_cast<const void *>(8));
    return true;
}

void FishEyeAppleRenderImplView::Init_(int width, int height)
{
    // Storage is made again only when the size changes. The sizes start at 0 and Update refuses
    // sides below 2, so the first picture always allocates. The null data leaves the texels
    // undefined until drawPlane fills the whole plane.
    if (width != m_nPicWidth || height != m_nPicHeight) {
        m_nPicWidth = width;
        m_nPicHeight = height;
        const int cw = static_cast<int>(ChromaSize(static_cast<uint32_t>(width)));
        const int ch = static_cast<int>(ChromaSize(static_cast<uint32_t>(height)));
        const int sizes[3][2] = {{width, height}, {cw, ch}, {cw, ch}};
        for (int i = 0; i < 3; ++i) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
            glBindTexture(GL_TEXTURE_2D, m_nTextureYUV[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, sizes[i][0], sizes[i][1], 0, GL_RED, GL_UNSIGNED_BYTE,
                         nullptr);
        }
    }
    // Runs inside a frame, so the dewarper changes mode with the context current. After the first
    // FishSetMode both fields are equal and nothing is sent, since fishEyeInit already got that
    // mode.
    if (m_curFishEyeType != m_preFishEyeType) {
        m_preFishEyeType = m_curFishEyeType;
        if (m_pFishEyeHandle)
            fishEyeSetMode(m_pFishEyeHandle, m_curFishEyeType);
    }
}

void FishEyeAppleRenderImplView::drawPlane(int sampler, int unit, const uint8_t *data, int width, int height,
                                           int stride)
{
    // glUniform1i writes to the program in use, so this one must be bound first. The unit doubles
    // as the index into m_nTextureYUV and must be 0 to 2.
    glUseProgram(m_nProgram);
    glUniform1i(sampler, unit);
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, m_nTextureYUV[unit]);
    // Row length counts pixels, which equal bytes for one-byte texels. With width 1920 and stride
    // 2048, GL skips the 128 padding bytes after each row. It goes back to 0 afterwards so that
    // later uploads do not inherit it.
    if (stride != width)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, stride);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RED, GL_UNSIGNED_BYTE, data);
    if (stride != width)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

int FishEyeAppleRenderImplView::Update(__KX_DEC_FRAME_S__ *frame)
{
    // Refused before the lock and the frame, so a bad picture leaves the view as it was. Strides
    // shorter than a row would make the upload read into the next row and past the last one. The
    // upper limit also keeps the sides within int.
    if (!frame || !frame->Y || !frame->U || !frame->V || frame->HasAlpha || frame->Width < 2 ||
        frame->Height < 2 || frame->Width > kMaxPictureSide || frame->Height > kMaxPictureSide ||
        frame->YStride < frame->Width || frame->UVStride < ChromaSize(frame->Width))
        return -1;
    std::lock_guard<std::mutex> guard(g_fishDrawLock);
    if (!m_bIsInitialized || !m_view->beginFrame())
        return -1;
    const int viewW = m_view->width(), viewH = m_view->height();
    // Read again for each frame, so a resized view is filled from its next picture on.
    glViewport(0, 0, viewW, viewH);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const int w = static_cast<int>(frame->Width), h = static_cast<int>(frame->Height);
    // Needs the frame's context and must come before the uploads, which write into storage of
    // exactly this size.
    Init_(w, h);
    m_bHasFrameRecevied = true;
    // With GL's default of 4, a tightly packed row of 1918 bytes would be read as 1920 and the
    // picture would shear. It is set for each picture, so it holds whatever other GL code left
    // behind.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    drawPlane(m_YSampler, 0, frame->Y, w, h, static_cast<int>(frame->YStride));
    const int cw = static_cast<int>(ChromaSize(frame->Width)),
              ch = static_cast<int>(ChromaSize(frame->Height));
    drawPlane(m_USampler, 1, frame->U, cw, ch, static_cast<int>(frame->UVStride));
    drawPlane(m_VSampler, 2, frame->V, cw, ch, static_cast<int>(frame->UVStride));
    // Going back to KXFISHEYE_MODE_NONE keeps the dewarper but draws flat again. The planes are
    // uploaded before this choice because both ways sample the same textures.
    if (m_pFishEyeHandle && m_curFishEyeType != KXFISHEYE_MODE_NONE) {
        kxIMAGE_S image{};
        for (int i = 0; i < 3; ++i)
            image.planeTextures[i] = m_nTextureYUV[i];
        image.width = w;
        image.height = h;
        kxFISH_OUT_INFO_S out{};
        const kxFISH_RENDER_RANGE_S range{0.0f, 0.0f, static_cast<float>(viewW), static_cast<float>(viewH)};
        fishEyeCorrect(m_pFishEyeHandle, &image, &out, &range);
    } else {
        // Program and vertex array are bound again because a dewarper drawing in this context may
        // have left its own. In the flat shader Y 16 with U and V 128 gives black, and Y 235 gives
        // white.
        glUseProgram(m_nProgram);
        glBindVertexArray(VAO);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    }
    m_view->endFrame(true);
    return 0;
}

int FishEyeAppleRenderImplView::FishSetMode(kxFISHEYE_COMB_TYPE_E mode)
{
    // Only the first call needs the context, to create and set up the dewarper. Later calls just
    // store the mode, and Init_ compares it with the last one applied.
    if (!m_pFishEyeHandle) {
        bool ok = false;
        m_view->runWithContext([&] {
            m_pFishEyeHandle = fishEyeCreate();
            const kxFISH_INTRIC_PARA_S intric{1.0f, 1.0f, 1.0f, 0.0f, 0};
            // The mode applies on the next picture; a handle without one yet draws nothing.
            ok = m_pFishEyeHandle && fishEyeInit(m_pFishEyeHandle, &intric, mode);
            m_preFishEyeType = mode;
        });
        if (!ok)
            return -1;
    }
    m_curFishEyeType = mode;
    return 0;
}

int FishEyeAppleRenderImplView::FishControl(_FISH_CONTROL_REQ_S_ *request)
{
    // Requests that come before the first FishSetMode are refused, not kept for later.
    if (!m_pFishEyeHandle || !request)
        return -1;
    return fishEyeUIControl(m_pFishEyeHandle, *request) ? 0 : -1;
}

void FishEyeAppleRenderImplView::UnInit_()
{
    // The flag is set at the end of a full set-up, so after a failed one this returns at once and
    // what was made goes with the context. Clearing it below makes a second call harmless.
    if (!m_bIsInitialized)
        return;
    fishEyeRealese(&m_pFishEyeHandle);
    if (m_nProgram)
        glDeleteProgram(m_nProgram);
    glDeleteTextures(3, m_nTextureYUV);
    if (VBO)
        glDeleteBuffers(1, &VBO);
    if (VAO)
        glDeleteVertexArrays(1, &VAO);
    m_nProgram = VBO = VAO = 0;
    m_bHasFrameRecevied = false;
    m_bIsInitialized = false;
}

} // namespace kxplay
