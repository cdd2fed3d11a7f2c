/*
 * Opens the separate socket of a stream or job: connect() prepares and connects it, then request()
 * sends the opening message and classifies the reply.
 */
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
        // The stop condition is tested under the lock that also covers creation, so a stop taking
        // this lock either finds the socket or is noticed here. The slow connect runs after the
        // lock is released.
        if (stopping() || (needLogin && !connection.isLoggedIn()) || !socket.create(host.c_str(), port, stream))
            return false;
    }
    // Order matters: the time-outs and receive buffer are in place before the connection is set
    // up.
    return socket.setTimeout(SO_SNDTIMEO, s.sendTimeoutMs) && socket.setTimeout(SO_RCVTIMEO, s.recvTimeoutMs) &&
           socket.setSockOpt(SOL_SOCKET, SO_RCVBUF, s.recvBufferBytes) && socket.connect(s.connectTimeoutMs) &&
           !stopping();
}

CStreamConnection::Open CStreamConnection::request(DevConnection &connection, KXSyncSocketWrapper &socket,
                                                   const MsgHeadWrap &head, const void *payload, MsgBuf &answer,
                                                   bool needLogin)
{
    if (needLogin && !connection.isLoggedIn())
        return Open::Failed;
    // A main type left from earlier use would make a missing answer look like a refusal.
    answer.clear();
    const bool answered = socket.SendAndRecvMsg(head, payload, answer, true);
    if (answered && accepts(head, answer.head))
        return Open::Accepted;
    // An answer arrived (it has a main type) but does not accept the open.
    return answer.head.mainType != 0 ? Open::Refused : Open::Failed;
}

bool CStreamConnection::accepts(const MsgHeadWrap &request, const MsgHeadWrap &answer)
{
    return answer.mainType == request.mainType && answer.subType == request.subType &&
           answer.seq == request.seq && answer.result == 0;
}

} // namespace kxnet
