// Records of the fisheye dewarper: mounts, sub-view models, the parameter set of one display mode, the
// initial-angle record, the render target and the GL objects of one dewarper.
#pragma once
#include "kxplay.h"

#include <cstdint>
#include <sys/time.h>

namespace kxplay {

enum kxFISHEYE_MOUNT_MODE_E : int32_t
{
    FISH_MOUNT_CEILING = 0,
    FISH_MOUNT_DESKTOP = 1,
    FISH_MOUNT_WALL = 2,
    FISH_MOUNT_TILT = 3,
    FISH_MOUNT_INVALID = 4
};

enum kxFISHEYE_MODEL_E : int32_t
{
    FISH_MODEL_PTZ = 0,
    FISH_MODEL_PANORAMA_180 = 1,
    FISH_MODEL_PANORAMA_360 = 2,
    FISH_MODEL_CYLINDER = 3,
    FISH_MODEL_VR = 4,
    FISH_MODEL_FISHEYE = 5,
    FISH_MODEL_RANGE_GRID = 6,
    FISH_MODEL_OUTLINE = 7,
    FISH_MODEL_NONE = 8,
    FISH_MODEL_FLAT = 9,
    FISH_MODEL_FLAT_EXT = 10,
    FISH_MODEL_COUNT = 11
};

enum kxFISH_PROGRAM_E : int32_t
{
    FISH_PROGRAM_DEWARP = 0,
    FISH_PROGRAM_RANGE_FISHEYE = 1,
    FISH_PROGRAM_RANGE_PANORAMA_360 = 2,
    FISH_PROGRAM_RANGE_PANORAMA_180 = 3,
    FISH_PROGRAM_OUTLINE = 4,
    FISH_PROGRAM_FLAT = 5,
    FISH_PROGRAM_EXTERNAL = 6,
    FISH_PROGRAM_COUNT = 7
};

enum kxFISH_MOVE_OP_E : int32_t
{
    FISH_MOVE_LEFT = 0,
    FISH_MOVE_RIGHT = 1,
    FISH_MOVE_UP = 2,
    FISH_MOVE_DOWN = 3,
    FISH_MOVE_UP_LEFT = 4,
    FISH_MOVE_UP_RIGHT = 5,
    FISH_MOVE_DOWN_LEFT = 6,
    FISH_MOVE_DOWN_RIGHT = 7,
    FISH_MOVE_ZOOM_IN = 8,
    FISH_MOVE_ZOOM_OUT = 9,
    FISH_MOVE_AUTO_SCAN = 10
};

enum kxFISH_SNAPSHOT_E : int32_t
{
    FISH_SNAPSHOT_NONE = 0
};

constexpr int kFishModeCount = 41;
constexpr int kFishMaxViews = 9;
constexpr uint8_t kFishNoView = 9;
constexpr int32_t kFishNoOverlayModel = 11;

struct kxFISH_ROAM_PARA_S
{
    float first;  // pan (degrees) or x offset
    float second; // tilt (degrees) or y offset
    float zoom;   // 1.0 = unzoomed
};

struct kxFISHEYE_VIEW_S
{
    kxFISHEYE_MODEL_E model;
    kxFISH_ROAM_PARA_S roam;
    uint8_t maximized;
    uint8_t cruising;
    float cell[4];    // x, y, w, h: fractions of the render area, origin bottom-left
    int32_t cellWord; // travels with the cell when cells are swapped
    float box[4];     // orthographic left, right, bottom, top
    float nearFar[2]; // near, far
    float baseAngle;  // degrees, world rotation about x
};

struct kxFISH_MOVE_S
{
    int32_t op; // kxFISH_MOVE_OP_E
    float k;    // zoom direction: +1 in, -1 out
    float step; // degrees per frame
    uint8_t scanView;
    uint8_t ptzView;
    uint8_t inertia;
};

struct kxFISHEYE_DYNAMIC_S
{
    kxFISHEYE_VIEW_S from;
    kxFISHEYE_VIEW_S to;
    float progress;
    uint8_t keepCullingOff;
    uint8_t running;
};

struct kxFISH_EVENT_SLOT_S
{
    char path[256];
    int32_t snapshotKind;
    uint8_t snapshotPending;
    uint8_t previewToggle;
};

struct kxFISHEYE_ATTR_S
{
    kxFISHEYE_MOUNT_MODE_E mount;
    int32_t mode;
    uint8_t count;
    uint8_t selected;
    kxFISHEYE_VIEW_S views[kFishMaxViews];
    kxFISH_MOVE_S move;
    int32_t overlayProgram;
    uint8_t overlayShown;
    int32_t overlayModel;
    timeval lastMove;
    uint8_t hasOverlay;
    uint8_t selectedScreen;
    uint8_t overlayView;
    kxFISHEYE_DYNAMIC_S dynamic;
    kxFISH_EVENT_SLOT_S events[kFishMaxViews];
};

struct kxFISHEYE_INITANGLE_S
{
    uint8_t enable;
    float x, y, w, h; // pixels of the calibration view
    float angle;      // degrees about the lens axis
    int32_t state;    // 2 and 3: wall and tilt mounts
};

struct kxFISH_INTRIC_PARA_S
{
    float p0;
    float p1;
    float p2;
    float initAngle; // degrees
    int32_t p4;
};

struct kxEGL_INFO_S
{
    int32_t width = 0; // render area, pixels, origin bottom-left
    int32_t height = 0;
    int32_t x = 0;
    int32_t y = 0;
};

struct kxFISH_RENDER_RANGE_S
{
    float x, y, width, height;
};

/** The picture planes of one frame: the textures holding Y, U and V (made by the host's context). */
struct kxIMAGE_S
{
    uint32_t planeTextures[3];
    int32_t width;
    int32_t height;
};

struct kxFISH_OUT_INFO_S
{
    int32_t reserved;
};

/** GL objects of one dewarper, all in the context it was built in. */
struct kxFISH_SAHDER_S
{
    uint32_t programs[FISH_PROGRAM_COUNT] = {};
    uint32_t vertShaders[FISH_PROGRAM_COUNT] = {};
    uint32_t fragShaders[FISH_PROGRAM_COUNT] = {};
    int32_t locations[FISH_PROGRAM_COUNT][9] = {};
    int32_t samplers[2][3] = {}; // programs 0 and 5: gSamplerY, gSamplerU, gSamplerV
    uint32_t textures[3] = {};   // used when the frame brings no plane textures
    uint32_t vertexBuffers[FISH_MODEL_COUNT] = {};
    uint32_t indexBuffers[FISH_MODEL_COUNT] = {};
    uint32_t vertexArray = 0;
};

} // namespace kxplay
