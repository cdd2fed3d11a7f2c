/*
 * Builds the fixed dewarping meshes in ordinary memory and places them in GL buffers. The vertex
 * builders append six floats a vertex, and the grid index builders number those vertices row by
 * row, so both sides depend on the same kFishGridSide. KX_FISHMODE_SET chooses the builders for a
 * model and passes their arrays to upload, which needs a current GL context; the builders
 * themselves make no GL calls.
 */
#include "fisheye/FishMesh.h"

// Has to precede the GL headers: glext.h declares glGenBuffers and the other buffer functions only
// when this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

namespace kxplay {

namespace {

constexpr double kMeshPi = 3.1415925;
constexpr int kQuadsPerSide = kFishGridSide - 1;

void putVertex(std::vector<float> &out, float m0, float m1, float m2, float p0, float p1, float p2)
{
    out.insert(out.end(), {m0, m1, m2, p0, p1, p2});
}

// One grid quad as two triangles with the grid's corner order.
void putQuad(std::vector<uint16_t> &out, int r0, int c0, int r1, int c1)
{
    // The last vertex is 100 * 101 + 100 = 10200, which fits 16 bits; a grid side above 256 would
    // wrap in this cast.
    const auto at = [](int r, int c) { return static_cast<uint16_t>(r * kFishGridSide + c); };
    out.insert(out.end(), {at(r0, c0), at(r1, c0), at(r1, c1), at(r0, c0), at(r1, c1), at(r0, c1)});
}

template <typename T> GLuint upload(GLenum target, const std::vector<T> &data)
{
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(target, name);
    // glBufferData copies the data, so the caller's temporary vector may die afterwards. The
    // buffer stays bound to target, and the caller owns the returned name.
    glBufferData(target, static_cast<GLsizeiptr>(data.size() * sizeof(T)), data.data(), GL_STATIC_DRAW);
    return name;
}

} // namespace

std::vector<float> fishModNormal()
{
    std::vector<float> out;
    out.reserve(kFishGridSide * kFishGridSide * 6);
    for (int row = 0; row < kFishGridSide; ++row) {
        // Row 100 gives 75 degrees, whose sine is about 0.966, so the division below brings the
        // outer row to radius 1. On row 0 the 101 vertices share the centre point.
        const double alpha = row / 100.0 * kMeshPi / 2.0 * 5.0 / 6.0;
        for (int column = 0; column < kFishGridSide; ++column) {
            // Columns 0, 50 and 100 give -pi, 0 and pi. The first and last columns coincide, which
            // closes the seam without wrapped indices.
            const double beta = (column - 50) * 2.0 / 100.0 * kMeshPi;
            putVertex(out, static_cast<float>(std::sin(beta) * std::sin(alpha) / 0.966),
                      static_cast<float>(std::cos(beta) * std::sin(alpha) / 0.966),
                      static_cast<float>(std::cos(alpha)), static_cast<float>(alpha),
                      static_cast<float>(beta), 0.0f);
        }
    }
    return out;
}

std::vector<float> fishModSphereRE()
{
    std::vector<float> out;
    out.reserve(kFishGridSide * kFishGridSide * 6);
    for (int row = 0; row < kFishGridSide; ++row) {
        const double u = (row - 50) / 100.0;
        for (int column = 0; column < kFishGridSide; ++column) {
            const double v = (column - 50) / 100.0;
            // theta is the angle between the axis and (u, v, 1). At a corner, u = v = 0.5 gives
            // atan(0.707), about 35.3 degrees; at the centre both atan2 calls give 0 and the
            // vector is (0, 0, 1).
            const double theta = std::atan2(std::sqrt(u * u + v * v), 1.0);
            const double phi = std::atan2(v, u);
            putVertex(out, static_cast<float>(v), static_cast<float>(u), 0.0f,
                      static_cast<float>(std::cos(phi) * std::sin(theta)),
                      static_cast<float>(std::sin(phi) * std::sin(theta)),
                      static_cast<float>(std::cos(theta)));
        }
    }
    return out;
}

std::vector<float> fishModRectRE()
{
    std::vector<float> out;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto &c : corners)
        putVertex(out, c[0], c[1], 0.0f, c[0], c[1], 0.0f);
    return out;
}

std::vector<uint16_t> fishModIndexBuffer()
{
    std::vector<uint16_t> out;
    out.reserve(kFishGridIndices);
    for (int row = 0; row < kQuadsPerSide; ++row)
        for (int column = 0; column < kQuadsPerSide; ++column)
            putQuad(out, row, column, row + 1, column + 1);
    return out;
}

std::vector<uint16_t> fishModIndexBufferRect()
{
    return {0, 1, 2, 3};
}

std::vector<uint16_t> fishModIndexBufferORG()
{
    return {0, 1, 2, 2, 3, 0};
}

std::vector<uint16_t> fishModIndexBufferRange()
{
    std::vector<uint16_t> out;
    out.reserve(kFishRangeIndices);
    for (int frame = 1; frame <= 4; ++frame) {
        // Frames 1 to 4 get widths 1, 2, 6 and 8. Each band has 100 quads, one cell long and b
        // cells deep, so a frame takes 4 * 100 * 6 = 2400 indices; the bands overlap at the
        // corners.
        const int b = frame <= 2 ? frame : 2 * frame;
        for (int c = 0; c < kQuadsPerSide; ++c) // bottom band
            putQuad(out, 0, c, b, c + 1);
        for (int c = 0; c < kQuadsPerSide; ++c) // top band
            putQuad(out, kQuadsPerSide - b, c, kQuadsPerSide, c + 1);
        for (int r = 0; r < kQuadsPerSide; ++r) // left band
            putQuad(out, r, 0, r + 1, b);
        for (int r = 0; r < kQuadsPerSide; ++r) // right band
            putQuad(out, r, kQuadsPerSide - b, r + 1, kQuadsPerSide);
    }
    return out;
}

void KX_FISHMODE_SET(int model, uint32_t &vertexBuffer, uint32_t &indexBuffer, const kxFISH_INTRIC_PARA_S *)
{
    // Names passed in are overwritten, not deleted. A model without a case, such as
    // FISH_MODEL_NONE, ends with both at 0.
    vertexBuffer = indexBuffer = 0;
    switch (model) {
    case FISH_MODEL_PTZ:
    case FISH_MODEL_PANORAMA_180:
    case FISH_MODEL_PANORAMA_360:
    case FISH_MODEL_CYLINDER:
    case FISH_MODEL_VR: // these draw with the fisheye model's vertices
        indexBuffer = upload(GL_ELEMENT_ARRAY_BUFFER, fishModIndexBuffer());
        break;
    case FISH_MODEL_FISHEYE:
        vertexBuffer = upload(GL_ARRAY_BUFFER, fishModNormal());
        indexBuffer = upload(GL_ELEMENT_ARRAY_BUFFER, fishModIndexBuffer());
        break;
    case FISH_MODEL_RANGE_GRID:
        vertexBuffer = upload(GL_ARRAY_BUFFER, fishModSphereRE());
        indexBuffer = upload(GL_ELEMENT_ARRAY_BUFFER, fishModIndexBufferRange());
        break;
    case FISH_MODEL_OUTLINE:
        vertexBuffer = upload(GL_ARRAY_BUFFER, fishModRectRE());
        indexBuffer = upload(GL_ELEMENT_ARRAY_BUFFER, fishModIndexBufferRect());
        break;
    case FISH_MODEL_FLAT:
    case FISH_MODEL_FLAT_EXT:
        vertexBuffer = upload(GL_ARRAY_BUFFER, fishModRectRE());
        indexBuffer = upload(GL_ELEMENT_ARRAY_BUFFER, fishModIndexBufferORG());
        break;
    default:
        break;
    }
}

} // namespace kxplay
