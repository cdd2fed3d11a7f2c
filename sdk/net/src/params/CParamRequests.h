#pragma once
#include <kxnet.h>

#include <cstdint>

namespace kxnet {

class DevConnection;

/** The parameter family on a connection's control socket: queries and sets of sized structures with their
 *  element lists, PTZ, remote tests, simple and generic requests, the alarm subscription and JSON pages.
 *  Results are those of the exports (KXNET_OK, KXNET_NO_AUTHORITY, KXNET_FAILED, or a request id). */
class CParamRequests
{
public:
    static int query(DevConnection &c, uint16_t mainType, const KXNetQueryParamParam &p);
    static int queryEx(DevConnection &c, uint16_t mainType, const KXNetQueryParamParamEx &p);
    static int queryTemporary(DevConnection &c, const KXNetQueryTemporaryParamParam &p);
    static int set(DevConnection &c, const KXNetSetParamParam &p);
    static int setEx(DevConnection &c, const KXNetSetParamParamEx &p);
    static int ptz(DevConnection &c, int32_t command, KXNetPTZControlParam *p);
    static uint32_t remoteTest(DevConnection &c, const KXNetRemoteTestParam &p);
    static int remoteTestStop(DevConnection &c, const KXNetRemoteTestParam *stop, uint32_t id);
    static int simpleCmd(DevConnection &c, const KXNetSimpleCmdParam &p);
    static int reqControl(DevConnection &c, const KXNetReqControlParam &p);
    static int queryJson(DevConnection &c, const KXNetParamJsonParam &p);
    static int setJson(DevConnection &c, const KXNetParamJsonParam &p);
    static uint32_t startJson(DevConnection &c, const KXNetParamJsonParam &p, bool isSet);
};

} // namespace kxnet
