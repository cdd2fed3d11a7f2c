#include "CStreamConnection.h"

#include "DevConnection.h"

#include <sys/socket.h>

#include <string>

namespace kxnet {

bool CStreamConnection::connect(DevConnection &connection, KXSyncSocketWrapper &socket, std::mutex &socketLock,
                                const StreamSettings &s, const std::function<bool()> &stopping, bool stream,
                                bool needLogin)
{
    std::string host;
    uint16_t port = 0;
    connection.currentAddress(host, port);
    {
        std::lock_guard<std::mutex> guard(socketLock);
        if (stopping() || (needLogin && !connection.isLoggedIn()) || !socket.create(host.c_str(), port, stream))
            return false;
    }
    return socket.setTimeout(SO_SNDTIMEO, s.sendTimeoutMs) && socket.setTimeout(SO_RCVTIMEO, s.recvTimeoutMs) &&
           socket.setSockOpt(SOL_SOCKET, SO_RCVBUF, s.recvBufferBytes) && socket.connect(s.connectTimeoutMs) &&
           !stopping();
}

CStreamConnection::Open CStreamConnection::request(DevConnection &connection, KXSyncSocketWrapper &socket,
                                                   const MsgHeadWrap &head, const void *payload, MsgBuf &answer)
{
    answer.clear();
    if (!connection.isLoggedIn())
        return Open::Failed;
    const bool answered = socket.SendAndRecvMsg(head, payload, answer, true);
    const MsgHeadWrap &a = answer.head;
    if (answered && a.mainType == head.mainType && a.subType == head.subType && a.seq == head.seq &&
        a.result == 0)
        return Open::Accepted;
    // An answer arrived (it has a main type) but does not accept the open.
    return answer.head.mainType != 0 ? Open::Refused : Open::Failed;
}

} // namespace kxnet
