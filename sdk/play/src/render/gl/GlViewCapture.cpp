/*
 * Keeps a mutex-guarded list pairing native windows with weakly held GL views, so a capture can
 * look up the view drawing into a window and wait for its next frame.
 */
#include "render/gl/GlViewCapture.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace kxplay {

namespace {
std::mutex g_lock;
std::vector<std::pair<void *, std::weak_ptr<kxplatform::GlView>>> g_views;
} // namespace

void RegisterShownView(void *window, const std::shared_ptr<kxplatform::GlView> &view)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_views.emplace_back(window, view);
}

void UnregisterShownView(const std::shared_ptr<kxplatform::GlView> &view)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_views.erase(std::remove_if(g_views.begin(), g_views.end(),
                                 [&](const auto &entry) {
                                     // Entries whose view has already been destroyed are dropped
                                     // along with the requested one.
                                     auto live = entry.second.lock();
                                     return !live || live == view;
                                 }),
                  g_views.end());
}

bool CaptureRegisteredView(void *window, kxplatform::GlImage &out, int timeoutMs)
{
    std::shared_ptr<kxplatform::GlView> view;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        for (const auto &entry : g_views)
            if (entry.first == window && (view = entry.second.lock()))
                break;
    }
    // The lock is released by now, so a long wait does not hold up registration, and the shared
    // pointer keeps the view object alive meanwhile.
    if (!view)
        return false;
    view->requestCapture();
    return view->waitCapture(out, timeoutMs);
}

} // namespace kxplay
