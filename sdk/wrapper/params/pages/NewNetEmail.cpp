// Message 813: the outgoing mail settings of 514 with 128-byte texts, the receivers' password flags and the
// stream the mails carry. The sender's password is kept as in 514.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint8_t kText = 128;

constexpr Field kMail[] = {
    array("EnReceivePasswd", 4, 1, 3),
    u8("StreamType", 7),
    text("SMTP", 8, kText),
    text("SendEmail", 136, kText),
    text("SendEmailPW", 264, kText).secret(),
    text("RecvEmail_0", 392, kText),
    text("RecvEmail_1", 520, kText),
    text("RecvEmail_2", 648, kText),
    u32("Port", 776),
    u8("EmailSwitch", 780),
    u8("SSLSwitch", 781),
    u8("intervaltime", 782),
    text("username", 784, kText),
};

constexpr Page kNewNetEmail = [] {
    Page p;
    p.message = 813;
    p.number = 813;
    p.form = Form::Fixed;
    p.mainSize = 912;
    p.request = Request::None;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kMail;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(NewNetEmail, kNewNetEmail)

} // namespace kxwrap
