// Message 564: the mail account cloud storage reports through. The sender's password is never answered;
// a save writes it only when the operator typed a new one.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kMail[] = {
    text("SMTP", 4, 36),
    text("SendEmail", 40, 36),
    text("SendEmailPW", 76, 36).secret(),
    text("RecvEmail", 112, 36),
    u32("Port", 220),
    u8("SSLSwitch", 224),
    u8("EmailSwitch", 225),
};

constexpr Page kNormalCloStoEm = [] {
    Page p;
    p.message = 564;
    p.number = 564;
    p.form = Form::Fixed;
    p.mainSize = 240;
    p.request = Request::None;
    p.defaults = false;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kMail;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(NormalCloStoEm, kNormalCloStoEm)

} // namespace kxwrap
