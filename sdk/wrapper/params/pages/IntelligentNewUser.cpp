// Message 826: the tuning values of the analytics function per channel (region and target limits, frame
// counts, snapshots).
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kSnapFrames = 68;
// Two 4-byte frames fill bytes 68 to 75; a third would run into "SavePic" at 76.
constexpr uint32_t kSnapFrameCount = 2;

// Offsets count from the start of the object holding them: in "Rect" at 48, "h" lies at byte 54.
constexpr Field kRect[] = {i16("x", 0), i16("y", 2), i16("w", 4), i16("h", 6)};

constexpr Field kElement[] = {
    u32("delaycount", 8),
    u32("misscount", 12),
    u32("rminsize_w", 16),
    u32("rminsize_h", 20),
    u32("rmaxsize_w", 24),
    u32("rmaxsize_h", 28),
    u32("pminsize", 32),
    u32("pmaxsize", 36),
    u32("cropused", 40),
    u32("tframeNum", 44),
    object("Rect", 48, kRect),
    u8("QMIntSwitch", 56),
    u32("SnapShotMode", 64),
    // Written by the hook: a shorter array rewrites only the frames it names.
    array("SnapShotFrame", kSnapFrames, 4, kSnapFrameCount).queryOnly(),
    u32("SavePic", 76),
};

// An absent or null array leaves the element's frames as they are; a value that is no array, or an
// entry that is no integer, returns false, though frames before the bad entry are already written.
bool writeSnapFrames(TablePage &, size_t, const Json::Value &entry, uint8_t *element)
{
    if (!entry.isObject() || !entry.isMember("SnapShotFrame"))
        return true;
    const Json::Value &frames = entry["SnapShotFrame"];
    if (frames.isNull())
        return true;
    if (!frames.isArray())
        return false;
    for (Json::ArrayIndex k = 0; k < frames.size() && k < kSnapFrameCount; ++k) {
        int64_t v = 0;
        if (!pageInteger(frames[k], v))
            return false;
        // Low byte first, keeping the low 32 bits: 300 as the second frame puts 2C 01 00 00 at
        // bytes 72 to 75.
        for (unsigned b = 0; b < 4; ++b)
            element[kSnapFrames + 4 * k + b] = uint8_t(uint64_t(v) >> (8 * b));
    }
    return true;
}

constexpr Page kIntelligentNewUser = [] {
    Page p;
    p.message = 826;
    p.number = 826;
    p.elementSize = 208;
    p.element = kElement;
    p.hooks.afterEntry = writeSnapFrames;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(IntelligentNewUser, kIntelligentNewUser)

} // namespace kxwrap
