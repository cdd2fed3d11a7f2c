// Message 711: the fisheye settings of a fisheye camera, one structure for the device: mounting and
// display mode of two views, the encoding mode and four view position rectangles.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kRect[] = {i16("x", 0), i16("y", 2), i16("w", 4), i16("h", 6)};

constexpr Field kMain[] = {
    u8("code_mode", 4),
    u8("cur_pos", 5),
    u8("bsave_pos", 6),
    u8("mount_mode_0", 16),
    u8("show_mode_0", 17),
    u8("mount_mode_1", 32),
    u8("show_mode_1", 33),
    records("pos", 48, 4, 8, kRect),
};

constexpr Page kFishEye = [] {
    Page p;
    p.message = 711;
    p.number = 711;
    p.mainSize = 80;
    p.request = Request::Structure;
    p.defaults = false;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kMain;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(FishEye, kFishEye)

} // namespace kxwrap
