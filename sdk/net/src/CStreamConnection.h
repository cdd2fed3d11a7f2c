#pragma once
#include "KXSyncSocketWrapper.h"
#include "MsgBuf.h"
#include "MsgHeadWrap.h"

#include <functional>
#include <mutex>

namespace kxnet {

class DevConnection;

/** Socket settings of one kind of stream or job connection. */
struct StreamSettings
{
    int sendTimeoutMs;
    int recvTimeoutMs; // as applied: a caller that scales its time-outs passes the scaled value
    int recvBufferBytes;
    int connectTimeoutMs;
};

/** The steps every stream and job takes to open its own socket beside a control connection: a socket to
 *  the connection's current address, time-outs and receive buffer, connect, then, still logged in, the open
 *  request answered on the same socket (SRP and envelope as the control socket has them). */
class CStreamConnection
{
public:
    enum class Open
    {
        Accepted, // the answer echoes main type, sub type and seq with result 0
        Refused,  // an answer arrived that does not accept the open (answer.head tells)
        Failed    // no socket, no connect, not logged in, stopped, or no answer
    };

    /** Creates and connects socket. The socket is created under socketLock (the lock a stop takes to shut
     *  it down) unless stopping() holds or, with needLogin, the connection is not logged in. False leaves
     *  the socket for the caller to close. */
    static bool connect(DevConnection &connection, KXSyncSocketWrapper &socket, std::mutex &socketLock,
                        const StreamSettings &settings, const std::function<bool()> &stopping,
                        bool stream = true, bool needLogin = false);

    /** Sends the open request on a connected socket and receives its answer into answer; with needLogin,
     *  Failed without sending when the connection is no longer logged in. */
    static Open request(DevConnection &connection, KXSyncSocketWrapper &socket, const MsgHeadWrap &head,
                        const void *payload, MsgBuf &answer, bool needLogin = true);

    /** True when answer accepts request: the same main type, sub type and seq, and result 0. */
    static bool accepts(const MsgHeadWrap &request, const MsgHeadWrap &answer);
};

} // namespace kxnet
