#pragma once

namespace kxnet {

/** A live stream hung on a device connection: told when the connection's session closes. */
class CConnectionStream
{
public:
    virtual ~CConnectionStream() = default;
    /** Called on the connection's worker under its stream-list lock; shuts the stream's socket down and
     *  returns at once. */
    virtual void connectionClosed() = 0;
};

} // namespace kxnet
