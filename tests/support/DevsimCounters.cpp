/*
 * Holds one connection to devsim on the loopback address for the object's lifetime and reads each
 * counter with a control request of its own over it.
 */
#include "DevsimCounters.h"

#include <QByteArray>

namespace kxdev_test {

DevsimCounters::DevsimCounters(int port, const QString &password, const char *user)
{
    const QByteArray secret = password.toUtf8();
    KXNetConnectionParam param{};
    param.ip_or_id = "127.0.0.1";
    param.port = uint32_t(port);
    param.user = user;
    param.password = secret.constData();
    m_handle = KXNetConnectionStart(&param);
}

DevsimCounters::~DevsimCounters()
{
    KXNetConnectionStop(&m_handle);
}

int DevsimCounters::word(uint32_t main, uint32_t sub, int index) const
{
    uint8_t answer[24] = {};
    KXNetReqControlParam request{};
    request.main_type = main;
    request.sub_type = sub;
    request.rsp_param = answer;
    request.rsp_param_size = sizeof answer;
    request.timeout = 5000;
    if (!m_handle || !KXNetReqControl(m_handle, &request))
        return -1;
    // A counter is four bytes, lowest first: 2C 01 00 00 reads as 300. The 24-byte answer has room
    // for indexes 0 to 5.
    const uint8_t *p = answer + 4 * index;
    return int(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
}

} // namespace kxdev_test
