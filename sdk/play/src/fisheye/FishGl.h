// The GL side of the dewarper: small creators for GL objects, the seven programs, the per-view
// transforms and the draw sequence of one frame. Every call needs the dewarper's context current.
#pragma once
#include "fisheye/FishMath.h"
#include "fisheye/FishTypes.h"

#include <cstdint>

namespace kxplay {

/** Creates and compiles a shader; a failed compile is logged and the name returned anyway. */
uint32_t KX_COMMON_CreateShader(const char *source, uint32_t kind);
/** Links a program from two shaders; a failed link is logged and the name returned anyway. */
uint32_t KX_COMMON_CreateProgram(uint32_t vertex, uint32_t fragment);
/** One texture bound on unit with both wrap modes and both filters set. */
uint32_t KX_COMMON_CreateTexture(uint32_t unit, uint32_t target, int32_t wrap, int32_t filter);
uint32_t KX_COMMON_CreateBuffer(uint32_t target, long size, const void *data);
uint32_t KX_COMMON_CreateFBO(uint32_t texture, uint32_t target, uint32_t attachment);
void KX_COMMON_DestroyShader(uint32_t name);
void KX_COMMON_DestroyProgram(uint32_t name);
void KX_COMMON_DestroyTexture(uint32_t name);
void KX_COMMON_DestroyBuffer(uint32_t name);
void KX_COMMON_DestroyFBO(uint32_t name);

/** Compiles the seven programs (shader objects kept per dewarper), makes three spare plane textures,
 *  finds every location and makes the vertex array. */
void KX_GL_Build(kxFISH_SAHDER_S *gl);
/** Deletes everything KX_GL_Build and the mesh builders made. */
void KX_GL_Release(kxFISH_SAHDER_S *gl);

/** World, camera and projection of one sub-view into p, its texture rotation into texture. */
void KX_FISH_ROTMATRIX(Pipeline *p, Matrix4f *texture, kxFISH_ROAM_PARA_S *roam, kxFISHEYE_DYNAMIC_S *dynamic,
                       int mount, float angle0);
/** World rotation of the range outline of one PTZ window for the overlay program. */
void KX_FISH_ROTMATRIX_RANGE(Pipeline *p, const kxFISH_ROAM_PARA_S *roam, int mount, int program);

/** One frame of a dewarping mode from the planes (Y, U, V textures) over the render area. */
void KX_FISH_Render(kxFISH_SAHDER_S *gl, const kxEGL_INFO_S *target, kxFISHEYE_ATTR_S *set,
                    const kxFISHEYE_INITANGLE_S *initAngle, const uint32_t planes[3]);
/** One frame of a flat mode: the picture mirrored left to right, zoomed and moved by the last sub-view. */
void KX_FISH_Flip(kxFISH_SAHDER_S *gl, const kxEGL_INFO_S *target, const kxFISHEYE_ATTR_S *set,
                  const uint32_t planes[3]);
/** The calibration view: the disc in the initial-angle rectangle. */
void FISH_Render_InitAngle(kxFISH_SAHDER_S *gl, const kxEGL_INFO_S *target, const kxFISHEYE_INITANGLE_S *r,
                           const uint32_t planes[3]);
/** Texture 0 of planes drawn plainly over the whole area. */
void KX_FISH_Orignal(kxFISH_SAHDER_S *gl, const kxEGL_INFO_S *target, const uint32_t planes[3]);

} // namespace kxplay
