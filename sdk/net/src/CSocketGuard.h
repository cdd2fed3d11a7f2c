#pragma once

namespace kxnet {

class SyncSocket;

/** Lets a stop on another thread cut short the blocking calls of a worker's sockets. A worker arms each
 *  socket before its first blocking call and disarms it before closing it; a stop shuts every armed socket
 *  down. Arming fails once the stop has begun, so a socket made after the stop never blocks. */
class CSocketGuard
{
public:
    virtual ~CSocketGuard() = default;
    /** False when the owner is stopping; the socket is then not armed. */
    virtual bool arm(SyncSocket &socket) = 0;
    /** Disarms (when armed) and closes the socket. */
    virtual void disarmAndClose(SyncSocket &socket) = 0;
};

} // namespace kxnet
