/*
 * Makes the simulated camera answer WS-Discovery probes on the loopback interface. open() binds
 * the multicast port and joins the group, and has to succeed before serveForever() is called. That
 * loop receives one message at a time, and gSOAP calls Probe() for each probe. Probe() filters by
 * type, may send an unreadable datagram first, and then sends the real answer straight to the
 * prober from a gSOAP context of its own.
 */
#include "discovery/DiscoveryService.h"

#include "core/RequestDump.h"

#include "soapwsddProxy.h"
#include "wsaapi.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace onvifsim {

namespace {

const char kGroup[] = "239.255.255.250";
constexpr int kDiscoveryPort = 3702;
const char kProbeMatchesAction[] = "http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches";
const char kAnonymous[] = "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous";

// A reply no client can read, sent ahead of the camera's own: a ProbeMatches cut off, or an element
// nesting as deep as a datagram holds.
void sendJunk(const sockaddr_in &prober, DiscoveryJunk junk)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
                       "xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\"><SOAP-ENV:Body>";
    if (junk == DiscoveryJunk::Cut) {
        text += "<wsdd:ProbeMatches xmlns:wsdd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"><wsdd:Pro";
    } else {
        // 20000 elements of 3 bytes make 60000 bytes, which with the short envelope stays under
        // the 65507 bytes an IPv4 UDP datagram can carry.
        for (int i = 0; i < 20000; ++i)
            text += "<a>";
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return;
    // A failure is only printed, so the camera's real answer still follows.
    if (::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr *>(&prober),
                 sizeof prober) < 0)
        std::perror("onvifsim: junk reply");
    ::close(fd);
}

} // namespace

// config is held by reference and must outlive this object; the address is moved into a member.
DiscoveryService::DiscoveryService(const SimConfig &config, std::string deviceAddress)
    : wsddService(SOAP_IO_UDP), m_config(config), m_deviceAddress(std::move(deviceAddress))
{}

bool DiscoveryService::open()
{
    // Several simulated cameras share the port, as cameras on one network do.
    soap->bind_flags = SO_REUSEADDR;
    // Binding to the group address, not to any address, makes Linux deliver only datagrams sent to
    // the group.
    if (!soap_valid_socket(bind(kGroup, kDiscoveryPort, 100))) {
        std::fprintf(stderr, "onvifsim: discovery port not bound\n");
        return false;
    }
    ip_mreq membership{};
    inet_pton(AF_INET, kGroup, &membership.imr_multiaddr);
    // The group is joined on loopback only, so probes arriving on the host's other network
    // interfaces are not asked for.
    inet_pton(AF_INET, "127.0.0.1", &membership.imr_interface);
    if (setsockopt(soap->master, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
        std::perror("onvifsim: discovery group");
        return false;
    }
    return true;
}

void DiscoveryService::serveForever()
{
    RequestDump dump(soap, m_config.dumpDir);
    for (;;) {
        // The result is ignored on purpose of staying alive: one malformed datagram must not end
        // the loop. The dump is flushed before destroy() frees the request's managed data.
        serve();
        dump.flush();
        destroy();
    }
}

int DiscoveryService::Probe(wsdd__ProbeType *probe)
{
    // A probe without types matches every device. Otherwise the name is searched as a substring,
    // so any namespace prefix will do. Returning SOAP_OK without an answer leaves the prober with
    // silence.
    if (probe && probe->Types && *probe->Types && !std::strstr(probe->Types, "NetworkVideoTransmitter"))
        return SOAP_OK;
    char host[INET_ADDRSTRLEN] = {};
    const sockaddr_in &peer = soap->peer.in;
    if (peer.sin_family != AF_INET || !inet_ntop(AF_INET, &peer.sin_addr, host, sizeof host))
        return SOAP_OK;
    // The answer goes to the address and port the probe came from, not to the group.
    const std::string replyTo =
        "soap.udp://" + std::string(host) + ":" + std::to_string(ntohs(peer.sin_port));
    const char *relatesTo = soap->header ? soap->header->wsa__MessageID : nullptr;
    if (m_config.discoveryJunk != DiscoveryJunk::None)
        sendJunk(peer, m_config.discoveryJunk);

    // The answer has its own context, so everything in it is copied there with soap_strdup, the
    // prober's message ID included, and reply.destroy() can free it without touching the request.
    wsddProxy reply(SOAP_IO_UDP);
    reply.soap->header = soap_new_SOAP_ENV__Header(reply.soap);
    reply.soap->header->wsa__MessageID = soap_strdup(reply.soap, soap_wsa_rand_uuid(reply.soap));
    // RelatesTo lets the prober match the answer to its probe; a probe without a message ID is
    // answered without it.
    if (relatesTo) {
        reply.soap->header->wsa__RelatesTo = soap_new_wsa__Relationship(reply.soap);
        reply.soap->header->wsa__RelatesTo->__item = soap_strdup(reply.soap, relatesTo);
    }
    reply.soap->header->wsa__To = soap_strdup(reply.soap, kAnonymous);
    reply.soap->header->wsa__Action = soap_strdup(reply.soap, kProbeMatchesAction);

    wsdd__ProbeMatchesType matches;
    soap_default_wsdd__ProbeMatchesType(reply.soap, &matches);
    auto *match = soap_new_wsdd__ProbeMatchType(reply.soap);
    match->wsa__EndpointReference.Address = soap_strdup(reply.soap, m_config.uuid.c_str());
    match->Types = soap_strdup(reply.soap, "dn:NetworkVideoTransmitter tds:Device");
    match->Scopes = soap_new_wsdd__ScopesType(reply.soap);
    match->Scopes->__item = soap_strdup(reply.soap, m_config.scopes.c_str());
    // noXAddrs wins over a configured xaddrs; with neither, the device service address is given.
    if (!m_config.noXAddrs)
        match->XAddrs =
            soap_strdup(reply.soap, (m_config.xaddrs.empty() ? m_deviceAddress : m_config.xaddrs).c_str());
    match->MetadataVersion = 1;
    // The count must agree with what ProbeMatch points to, because the serialiser reads that many
    // elements.
    matches.__sizeProbeMatch = 1;
    matches.ProbeMatch = match;
    if (reply.send_ProbeMatches(replyTo.c_str(), kProbeMatchesAction, &matches) != SOAP_OK)
        std::fprintf(stderr, "onvifsim: probe answer not sent\n");
    reply.destroy();
    return SOAP_OK;
}

} // namespace onvifsim
