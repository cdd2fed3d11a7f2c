// Message 817: face-detection tuning of every channel, 32-bit values. The device keeps no factory values
// for it, so a defaults query answers the current ones.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kElement[] = {
    u32("faceSensitivity", 8),
    u32("faceQualityEnhancement", 12),
    u32("picQuality", 16),
    u32("ploy", 20),
    u32("bigSourceImageWidth", 24),
    u32("bigSourceImageHeight", 28),
    u32("smallSourceImageWidth", 32),
    u32("smallSourceImageHeight", 36),
    u32("sceneNumber", 40),
    u32("minFaceWidth", 44),
    u32("maxFaceWidth", 48),
    u32("minFaceHeight", 52),
    u32("maxFaceHeight", 56),
    u32("isSendFullImage", 60),
    u32("isPreviewFaceInfo", 64),
    i32("faceImageType", 68),
    i32("fullImageType", 72),
    i32("bigSourceImageType", 76),
    i32("smallSourceImageType", 80),
    u8("SiaIntSwitch", 84),
};

constexpr Page kVarnethFD = [] {
    Page p;
    p.message = 817;
    p.number = 817;
    p.elementSize = 96;
    p.element = kElement;
    p.channelKey = nullptr;
    p.defaults = false;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(VarnethFD, kVarnethFD)

} // namespace kxwrap
