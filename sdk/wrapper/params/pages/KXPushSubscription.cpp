// Message 728: which alarm kinds the device pushes to phones. Each kind is a 256-channel mask of eight
// words, bit b of word k standing for channel 32 k + b.
#include "RebuiltSave.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kWords = 8;

constexpr Field kSubscription[] = {
    u8("intellect", 10),
    u8("hddPush", 11),
    u32("hddPushSub", 12),
    array("motionAlarm", 76, 4, kWords, 4, Kind::Signed),
    array("pirAlarm", 108, 4, kWords, 4, Kind::Signed),
    array("videoLoss", 140, 4, kWords, 4, Kind::Signed),
    array("ioAlarm", 172, 4, kWords, 4, Kind::Signed),
    array("lowPower", 204, 4, kWords, 4, Kind::Signed),
    array("smartAlarm", 236, 4, kWords, 4, Kind::Signed),
};

constexpr Page kSubscriptionPage = [] {
    Page p;
    p.message = 728;
    p.number = 728;
    p.form = Form::Fixed;
    p.mainSize = 620;
    p.request = Request::None;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kSubscription;
    return p;
}();

} // namespace

// The device keeps no more than the masks the form sends, so a save never needs its query first.
KX_REBUILT_SAVE_PAGE(KXPushSubscription, RebuiltSavePage, kSubscriptionPage)

} // namespace kxwrap
