// The colour page's "restore defaults" setting: the client's one-channel save sends its present values with
// the restore byte set to 1, and the device answers later queries with its own defaults. The all-channel save
// of the web pages sends that byte back as the query answered it, which is no request.
#include "params/ColourRestore.h"

#include "params/ParamLayouts.h"
#include "params/ParamStore.h"

#include <algorithm>

namespace devsim {
namespace {

constexpr uint32_t kColourType = 508;
constexpr size_t kRestoreOffset = 12;
constexpr size_t kSelectorEnd = 8;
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
    std::vector<uint8_t> restored = defaults.elements[channel];
    if (restored.size() != element.size())
        return;
    // The size and selector words stay the save's; the restore byte is not kept.
    std::copy(element.begin(), element.begin() + kSelectorEnd, restored.begin());
    restored[kRestoreOffset] = 0;
    element = restored;
}

} // namespace devsim
