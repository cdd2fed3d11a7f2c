// Message 514: the device's outgoing mail (SMTP server, sender account, three receivers, encryption,
// sending interval) in 36-byte texts. The sender's password never leaves the client in the clear and a save
// without a new one keeps what the device holds.
#include "MailRows.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr auto kMail = mailrows::rows<36>(4);

constexpr Page kNetEmail = [] {
    Page p;
    p.message = 514;
    p.number = 514;
    p.form = Form::Fixed;
    p.mainSize = 264;
    p.request = Request::None;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = encoderows::fieldsOf(kMail);
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(NetEmail, kNetEmail)

} // namespace kxwrap
