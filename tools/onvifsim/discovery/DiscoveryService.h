// WS-Discovery (2005/04) target side on the loopback interface: joins the discovery multicast group
// on lo and answers each Probe for a network video transmitter with one ProbeMatches, sent to the
// address the probe came from.
#pragma once
#include "core/SimConfig.h"

#include "soapwsddService.h"

namespace onvifsim {

class DiscoveryService : public wsddService
{
public:
    DiscoveryService(const SimConfig &config, std::string deviceAddress);
    /** Binds port 3702 on the discovery group and joins it on lo; false (with a message) on failure. */
    bool open();
    /** Serves probes until the process ends. */
    void serveForever();

    int Hello(wsdd__HelloType *) override { return SOAP_OK; }
    int Bye(wsdd__ByeType *) override { return SOAP_OK; }
    int Probe(wsdd__ProbeType *probe) override;
    int ProbeMatches(wsdd__ProbeMatchesType *) override { return SOAP_OK; }
    int Resolve(wsdd__ResolveType *) override { return SOAP_OK; }
    int ResolveMatches(wsdd__ResolveMatchesType *) override { return SOAP_OK; }

private:
    const SimConfig &m_config;
    std::string m_deviceAddress;
};

} // namespace onvifsim
