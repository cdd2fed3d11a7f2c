#pragma once
#include <kxnet.h>

#include <cstddef>
#include <cstdint>

namespace kxnet {

/** The live streams of every connection, by connection handle. Each connection's streams have a lock of
 *  their own, taken before a stream's client list; the stop of a stream's last client holds it while the
 *  stream's worker ends. A stream keeps its connection object alive, so a client can still be stopped
 *  after its connection was. Thread: any, not from a callback of a stream of the same connection. */
class CPreviewRegistry
{
public:
    /** Joins the open stream with the same key or creates the stream and starts its worker; a client that
     *  joins an open stream asks the device for a key frame. Null for an unknown connection or when the
     *  worker cannot be started. */
    static KXNetPreviewHandle start(KXNetConnectionHandle connection, const KXNetPreviewParam &param);
    /** Removes the client; the stream closes (and this call waits for its worker) when it was the last.
     *  Clears *handle. Nothing happens for a handle that is not a client of that connection. */
    static void stop(KXNetConnectionHandle connection, KXNetPreviewHandle *handle);
    /** Bits per second of the client's stream since the last reading; 0 for an unknown client. */
    static uint64_t bitRate(KXNetConnectionHandle connection, KXNetPreviewHandle handle);
    /** Sends the forced key-frame request; false when the connection is unknown, not logged in or the
     *  send fails. */
    static bool forceKeyFrame(KXNetConnectionHandle connection, uint32_t channel, uint8_t streamType);
    /** Streams open right now over all connections (tests). */
    static size_t streamCount();
};

} // namespace kxnet
