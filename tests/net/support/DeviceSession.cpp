/*
 * Starts a simulated device as a child process, opens one connection to it and sends it knob
 * requests. The constructor starts the child first, because the connection parameters need its
 * port. Each knob request then looks the connection up again by its handle.
 */
#include "support/DeviceSession.h"

namespace kxnet_test {

std::vector<std::string> simArgs(const char *personality, std::vector<std::string> extra)
{
    std::vector<std::string> args{"--port", "0",      "--personality", personality,
                                  "--user", kSimUser, "--password",    kSimPassword};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

DeviceSession::DeviceSession(const std::vector<std::string> &args, bool autoReconnect, const char *password)
    : sim(args)
{
    KXNetConnectionParamEx params = directParams(sim.port(), recorder, kSimUser, password, autoReconnect);
    handle = KXNetConnectionStartEx(&params);
}

DeviceSession::~DeviceSession()
{
    // This body runs before the members are destroyed, so the recorder that receives the callbacks
    // still exists while the connection stops.
    KXNetConnectionStop(&handle);
}

bool DeviceSession::knob(uint16_t sub, const std::vector<uint8_t> &payload, kxnet::MsgBuf &answer,
                         uint32_t timeoutMs)
{
    std::shared_ptr<kxnet::DevConnection> c = connection();
    if (!c)
        return false;
    kxnet::MsgHeadWrap head;
    head.mainType = kMainKnobs;
    head.subType = sub;
    head.size = uint32_t(payload.size());
    head.seq = kxnet::MsgHeadWrap::nextSeq();
    head.setProtBits(c->protBits());
    return c->request(head, payload.data(), answer, timeoutMs);
}

} // namespace kxnet_test
