// Message 519: each channel's record settings, and the device-wide record mode, pack time and pre-record
// time, which every channel's object repeats. A save takes the device-wide values from the entry that
// entry 0's "curCh" names, and leaves them as they are when there is no such entry.
#include "EncodeRows.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kMain[] = {
    u8("RecordMode", 4),
    u8("PackTime", 5),
    u8("PreRecordTime", 6),
    u8("RedundanceRec", 7),
};

constexpr Field kChannel[] = {
    u8("ChnCloseOrOpen", 8),        u8("RecordStreamMode", 9),          u8("PreRecSwitch", 10),
    u8("RecordAudioEnable", 11),    u8("Num", 108).queryOnly(),         u8("ResolutionIndex", 109),
    u8("OffLineRecSwitch", 111),    u8("EncTypeList", 113).queryOnly(), u8("EncTypeVal", 114).guarded(),
    u8("pageBit", 115).queryOnly(),
};

// The recording resolutions a channel offers, with their rate ranges, lie from byte 12.
constexpr auto kElement = encoderows::joined(kChannel, encoderows::kCapabilityRows<12>);

constexpr Page kRecConfig = [] {
    Page p;
    p.message = 519;
    p.number = 519;
    p.mainSize = 8;
    p.elementSize = 116;
    p.main = kMain;
    p.element = encoderows::fieldsOf(kElement);
    p.merge = MainMerge::IntoEveryObject;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(RecConfig, kRecConfig)

} // namespace kxwrap
