// Message 514: the device's outgoing mail (SMTP server, sender account, three receivers, encryption,
// sending interval) in 36-byte texts. The sender's password never leaves the client in the clear and a save
// without a new one keeps what the device holds.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint8_t kText = 36;

constexpr Field kMail[] = {
    text("SMTP", 4, kText),
    text("SendEmail", 40, kText),
    text("SendEmailPW", 76, kText).secret(),
    text("RecvEmail_0", 112, kText),
    text("RecvEmail_1", 148, kText),
    text("RecvEmail_2", 184, kText),
    u32("Port", 220),
    u8("EmailSwitch", 224),
    u8("SSLSwitch", 225),
    u8("intervaltime", 226),
    text("username", 228, kText),
};

constexpr Page kNetEmail = [] {
    Page p;
    p.message = 514;
    p.number = 514;
    p.form = Form::Fixed;
    p.mainSize = 264;
    p.request = Request::None;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kMail;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(NetEmail, kNetEmail)

} // namespace kxwrap
