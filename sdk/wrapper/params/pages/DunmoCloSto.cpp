// Message 805: recording to a cloud drive per channel, with the device-wide drive, token and switches that
// every channel's object repeats. The save takes the device-wide values from the entry entry 0's "curCh"
// names and keeps them, token and channel masks included, when there is no such entry. The token is never
// answered; a save writes it only when the operator typed a new one.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kMain[] = {
    u8("CloudType", 4),
    text("Dropboxtoken", 5, 128).secret(),
    u8("cloudEnable", 133),
    u8("HttpsEnable", 134).queryOnly(),
    u8("SupportVideo", 135).queryOnly(),
    u8("MaxChnRecNum", 136).queryOnly(),
    u8("CloudOverwrite", 137),
    u8("CloudStatus", 138),
    u8("IntervalTime", 139),
    u8("VideoType", 140),
    array("ChnRecordEnable", 164, 4, 8),
};

constexpr Field kChannel[] = {
    array("ChannelMask", 4, 4, 8),
    text("DriveName", 36, 64),
    u8("MotionEnable", 100),
    u8("VideoBKFormat", 101),
    u8("StreamType", 102),
    u8("RecordTime", 103),
    u8("MotionRecordEnable", 104),
    u8("IoAlamRecordEnable", 105),
    u8("PirRecordEnable", 106),
    u8("IntelRecordEnable", 107),
};

constexpr Page kDunmoCloSto = [] {
    Page p;
    p.message = 805;
    p.number = 805;
    p.mainSize = 196;
    p.elementSize = 164;
    p.main = kMain;
    p.element = kChannel;
    p.merge = MainMerge::IntoEveryObject;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(DunmoCloSto, kDunmoCloSto)

} // namespace kxwrap
