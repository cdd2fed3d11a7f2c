// The colour page's "restore defaults" setting: the client's one-channel save sends its present values with
// the restore byte set to 1, and the device answers later queries with its own defaults. The all-channel save
// of the web pages sends that byte back as the query answered it, which is no request.
#include "params/ColourRestore.h"

#include "params/ParamLayouts.h"
#include "params/ParamStore.h"

namespace devsim {
namespace {

constexpr uint32_t kColourType = 508;
constexpr size_t kRestoreOffset = 12;
// Chroma, brightness, contrast, saturation, sharpness, gamma and the second set of each.
constexpr size_t kColourOffsets[] = {8, 9, 10, 11, 13, 16, 17, 18, 19, 20, 21};
constexpr uint8_t kRestoreRequested = 1;

} // namespace

void restoreColourDefaults(uint32_t type, size_t elements, size_t channel, std::vector<uint8_t> &element)
{
    if (type != kColourType || elements != 1 || element.size() <= kRestoreOffset ||
        element[kRestoreOffset] != kRestoreRequested)
        return;
    ParamStore::Entry defaults;
    if (!ParamStore::instance().get(type, true, defaults) || defaults.elements.size() <= channel) {
        const ParamLayout *layout = paramLayout(type);
        if (!layout)
            return;
        defaults = sampleEntry(*layout, uint32_t(channel + 1));
    }
    const std::vector<uint8_t> &restored = defaults.elements[channel];
    if (restored.size() != element.size())
        return;
    // Only the colours go back to the defaults; the mode word and the sun times are stored as the save sent
    // them. The restore byte is a request, not a setting: it is not kept.
    for (size_t offset : kColourOffsets)
        element[offset] = restored[offset];
    element[kRestoreOffset] = 0;
}

} // namespace devsim
