// Message 813: the outgoing mail settings of 514 with 128-byte texts, the receivers' password flags and the
// stream the mails carry. The sender's password is kept as in 514.
#include "MailRows.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr auto kMail = [] {
    std::array<Field, mailrows::kCount + 2> all{};
    all[0] = array("EnReceivePasswd", 4, 1, 3);
    all[1] = u8("StreamType", 7);
    const auto shared = mailrows::rows<128>(8);
    for (size_t i = 0; i < shared.size(); ++i)
        all[2 + i] = shared[i];
    return all;
}();

constexpr Page kNewNetEmail = [] {
    Page p;
    p.message = 813;
    p.number = 813;
    p.form = Form::Fixed;
    p.mainSize = 912;
    p.request = Request::None;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = encoderows::fieldsOf(kMail);
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(NewNetEmail, kNewNetEmail)

} // namespace kxwrap
