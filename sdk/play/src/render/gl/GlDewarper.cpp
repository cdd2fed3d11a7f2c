/*
 * Holds the process-wide dewarper maker in an atomic pointer, null until one is registered.
 */
#include "render/gl/GlDewarper.h"

#include <atomic>

namespace kxplay {

namespace {
std::atomic<GlDewarperMaker> g_maker{nullptr};
} // namespace

void SetGlDewarperMaker(GlDewarperMaker maker)
{
    g_maker.store(maker);
}

GlDewarperMaker GetGlDewarperMaker()
{
    return g_maker.load();
}

} // namespace kxplay
