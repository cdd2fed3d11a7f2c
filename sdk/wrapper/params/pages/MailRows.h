// The outgoing mail settings both mail pages carry, at their own width: six texts back to back (server,
// sender, the sender's password, three receivers), then the port, the switches and the login name.
#pragma once
#include "EncodeRows.h"

namespace kxwrap {
namespace mailrows {

constexpr size_t kCount = 11;

/** The rows with texts of Width bytes from offset first; the password is a secret. */
template <uint8_t Width> constexpr std::array<ptable::Field, kCount> rows(uint32_t first)
{
    using namespace ptable;
    const uint32_t after = first + 6 * Width;
    return {text("SMTP", first, Width),
            text("SendEmail", first + Width, Width),
            text("SendEmailPW", first + 2 * Width, Width).secret(),
            text("RecvEmail_0", first + 3 * Width, Width),
            text("RecvEmail_1", first + 4 * Width, Width),
            text("RecvEmail_2", first + 5 * Width, Width),
            u32("Port", after),
            u8("EmailSwitch", after + 4),
            u8("SSLSwitch", after + 5),
            u8("intervaltime", after + 6),
            text("username", after + 8, Width)};
}

} // namespace mailrows
} // namespace kxwrap
