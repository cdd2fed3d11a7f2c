// Which GL surface draws into which native window, so a caller can copy what a window shows.
#pragma once
#include "kxplatform/GlView.h"

#include <memory>

namespace kxplay {

/** Notes that view draws into window (an X11 window id as a pointer) until UnregisterShownView. */
void RegisterShownView(void *window, const std::shared_ptr<kxplatform::GlView> &view);
void UnregisterShownView(const std::shared_ptr<kxplatform::GlView> &view);
/** Copies the next frame a registered view of window shows. False when none draws there or no frame
 *  comes within timeoutMs. Thread: any but that view's render thread. */
bool CaptureRegisteredView(void *window, kxplatform::GlImage &out, int timeoutMs);

} // namespace kxplay
