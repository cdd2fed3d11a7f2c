// Message 563: upload to a cloud drive (account keys and secrets, target folder and path, channels,
// interval and motion trigger) as one object. Keys and secrets are never answered: the page shows a
// placeholder, and a save writes them only when the operator typed a new one.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kCloud[] = {
    text("key_0", 4, 64).secret(),
    text("key_1", 68, 64).secret(),
    text("secret_0", 196, 64).secret(),
    text("secret_1", 260, 64).secret(),
    u8("Enable", 388),
    u8("CloudType", 389),
    u8("TimeTrigger", 390),
    u8("MotionEnable", 391),
    text("DriveName", 392, 32),
    u32("Channel", 424),
    text("FTPPATH", 428, 36),
    array("Channel_EX", 464, 4, 8),
};

constexpr Page kNormalCloSto = [] {
    Page p;
    p.message = 563;
    p.number = 563;
    p.form = Form::Fixed;
    p.mainSize = 496;
    p.request = Request::None;
    p.defaults = false;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kCloud;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(NormalCloSto, kNormalCloSto)

} // namespace kxwrap
