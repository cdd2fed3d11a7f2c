// Message 596: registers a phone for push notifications. The device answers no query of it; every save
// sends a registration built from the request alone.
#include "PushTimeOut.h"
#include "RebuiltSave.h"

#include <kxcommon/TimeScale.h>

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kRegistration[] = {
    i32("msg type", 4),
    i32("device type", 8),
    i32("push flag", 12),
    i32("push type", 16),
    i32("status", 20),
    text("device token", 32, 256),
    text("channel id", 288, 256),
    text("api key", 544, 256),
    text("secret key", 800, 256),
    text("deviece name", 1056, 256),
    text("phone name", 1312, 256),
    text("phone type", 1568, 256),
};

constexpr Page kPushPage = [] {
    Page p;
    p.message = 596;
    p.number = 596;
    p.form = Form::Fixed;
    p.mainSize = 1824;
    p.request = Request::None;
    p.defaults = false;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kRegistration;
    p.queryAll = false;
    return p;
}();

class PushPage : public RebuiltSavePage
{
public:
    using RebuiltSavePage::RebuiltSavePage;

protected:
    // The page, not the device, picks how long the parameter worker blocks on the set (scaled like the
    // client's other waits, which tests shorten).
    uint32_t timeOutMs(const Json::Value &in) const override
    {
        return uint32_t(kxcommon::scaledMs(pushTimeOutMs(in)));
    }
};

} // namespace

KX_REBUILT_SAVE_PAGE(KXPush, PushPage, kPushPage)

} // namespace kxwrap
