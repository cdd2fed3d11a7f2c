#pragma once
#include <string>

namespace kxnet {

/** What a socket needs of the connection it works for: the credentials of the SRP exchange and whether
 *  the connection's control socket runs in the envelope mode (then a worker socket runs SRP before its
 *  first request). The device connection implements it. */
class CSocketOwner
{
public:
    virtual ~CSocketOwner() = default;
    virtual std::string srpUserName() const = 0;
    virtual std::string srpPassword() const = 0;
    virtual bool controlSocketEnveloped() const = 0;
};

} // namespace kxnet
