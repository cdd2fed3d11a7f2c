// The flat entry to the fisheye dewarper: functions over an opaque handle (a CFishCorrect) that the GL
// views call. A null or unknown handle makes each of them return false without effect.
#pragma once
#include "fisheye/FishTypes.h"

#include <vector>

namespace kxplay {

/** Sub-view count of display mode 0-40 (0 outside). */
int fishEyeGetChn(int mode);
/** A new dewarper (no GL yet); its control object's inertia thread runs from here on. */
void *fishEyeCreate();
/** Destroys *handle (with its GL objects when a context is current) and clears it. */
bool fishEyeRealese(void **handle);
/** Builds the GL objects in the current context and sets mode. */
bool fishEyeInit(void *handle, const kxFISH_INTRIC_PARA_S *intric, int mode);
/** Stops any inertia, then switches to mode (0-40). */
bool fishEyeSetMode(void *handle, int mode);
bool fishEyeGetParam(void *handle, kxFISHEYE_ATTR_S *attr);
/** True for a known handle even when the set was refused. */
bool fishEyeSetParam(void *handle, const kxFISHEYE_ATTR_S *attr);
/** One frame into the current context over range (pixels, origin bottom-left). */
bool fishEyeCorrect(void *handle, const kxIMAGE_S *image, kxFISH_OUT_INFO_S *out,
                    const kxFISH_RENDER_RANGE_S *range);
bool fishGetImage(void *handle, kxIMAGE_S *image);
bool fishSetInitAngle(void *handle, const kxFISHEYE_INITANGLE_S *angle);
bool fishGetInitAngle(void *handle, kxFISHEYE_INITANGLE_S *angle);
bool ChnSelectEvent(void *handle, uint8_t &selected);
/** Records a snapshot request in event slot index (0-8; any other index is refused with false). */
bool SnapShotEvent(void *handle, int index, const uint8_t *path, int kind);
bool PreivewControlEvent(void *handle, int, bool);
/** A mouse event, PTZ command or event. True for handled PTZ commands and mouse events. */
bool fishEyeUIControl(void *handle, _FISH_CONTROL_REQ_S_ &request);

/** Dewarpers alive now (for tests that read their state back). */
std::vector<void *> fishEyeLiveHandles();

/** Makes every GL view dewarp through this dewarper (see GlDewarper.h). */
void UseFishEyeDewarper();

} // namespace kxplay
