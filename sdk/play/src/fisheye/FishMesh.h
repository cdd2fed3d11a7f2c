// The fixed meshes every dewarped view is drawn with: vertex arrays (six floats a vertex: the Map and
// Postion attributes) and 16-bit index arrays, built once per GL context and chosen per sub-view model.
#pragma once
#include "fisheye/FishTypes.h"

#include <cstdint>
#include <vector>

namespace kxplay {

constexpr int kFishGridSide = 101;           // vertices a side
constexpr int kFishGridIndices = 60000;      // 100 x 100 quads, two triangles each
constexpr int kFishGridIndicesDrawn = 59400; // the first 99 rows: what ordinary views draw
constexpr int kFishRangeFrameIndices = 2400; // one border frame of the range mesh
constexpr int kFishRangeIndices = 4 * kFishRangeFrameIndices;

/** The hemisphere grid of models 0-5: Map is the point in the picture circle (scaled to -1..1) of the
 *  direction alpha (0..75 degrees from the lens axis), beta; Postion is (alpha, beta, 0) in radians. */
std::vector<float> fishModNormal();
/** The range grid of model 6: Map (v, u, 0), Postion the unit vector along (u, v, 1). */
std::vector<float> fishModSphereRE();
/** The four corners of models 7, 9 and 10 in both attributes. */
std::vector<float> fishModRectRE();

/** Two triangles per grid quad, row by row. */
std::vector<uint16_t> fishModIndexBuffer();
/** 0, 1, 2, 3 (a line loop). */
std::vector<uint16_t> fishModIndexBufferRect();
/** 0, 1, 2, 2, 3, 0. */
std::vector<uint16_t> fishModIndexBufferORG();
/** Four border frames of widths 1, 2, 6 and 8 grid cells, 2,400 indices each. */
std::vector<uint16_t> fishModIndexBufferRange();

/** Builds and uploads (static usage) the vertex and index buffers of model into the current context;
 *  0 where the model has none. */
void KX_FISHMODE_SET(int model, uint32_t &vertexBuffer, uint32_t &indexBuffer, const kxFISH_INTRIC_PARA_S *);

} // namespace kxplay
