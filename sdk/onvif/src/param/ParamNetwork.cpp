/*
 * Carries a camera's network settings between a fixed-layout byte block and the ONVIF Device
 * service, and reads or sets its host name. A query gathers interface, DNS and gateway data, each
 * through a proxy of its own, and delivers nothing if one of these requests fails; the ports are
 * optional. A set prepares the interface change first but sends it after gateway, DNS and ports,
 * because a new address can stop the camera from answering at the known endpoint. A reboot follows
 * when the camera asks for one.
 */
#include "param/ParamNetwork.h"

#include "OnvifLog.h"
#include "OnvifProxyGuard.h"

#include "soapDeviceBindingProxy.h"

#include <cstdio>
#include <cstring>

namespace kxonvif {

namespace {

using Guard = OnvifProxyGuard<DeviceBindingProxy>;

// Byte offsets in the block, shared by query and set. Addresses take four bytes and ports are
// stored as 32-bit values. The mode byte is 0 for DHCP and 1 for a manual address, while the DHCP
// byte has the opposite sense.
constexpr std::size_t kIp = 4, kMask = 8, kGateway = 12, kRtspPort = 16, kWebPort = 20, kMode = 24, kDns = 28,
                      kDhcp = 268;
constexpr int kDefaultMtu = 1500;

void failed(const std::string &host, int port, const char *what)
{
    onvifLog(LogCategory::MsgStatus, "dev(%s:%d) ##### %s failed #####", host.c_str(), port, what);
}

// The first address of an interface as the query reports it: manual first, then DHCP when switched on.
const tt__PrefixedIPv4Address *currentAddress(const tt__IPv4Configuration &config, bool &dhcp)
{
    // A manual address wins even while DHCP is on. The flag is also set to true when the result is
    // null, so callers have to test the pointer before using it.
    if (!config.Manual.empty() && config.Manual[0]) {
        dhcp = false;
        return config.Manual[0];
    }
    dhcp = true;
    return config.FromDHCP && config.DHCP ? config.FromDHCP : nullptr;
}

// The Device service of one camera, as a parameter object knows it.
struct Service
{
    // These refer to the strings of the parameter object, so a Service must not outlive it.
    const std::string &endpoint, &host;
    int port;
    const std::string &user, &password;
};

// One request through a proxy of its own; the answer lives in the proxy's context, so use reads it there.
// A failed request is logged as what failed (when named) and answers false.
template <typename Request, typename Response, typename Use>
bool ask(const Service &s, int (DeviceBindingProxy::*call)(const char *, const char *, Request *, Response &),
         const char *what, Use &&use)
{
    Guard guard(s.host, s.port, s.user, s.password);
    guard.prepare(true);
    // Both types are deduced from the method pointer, so a caller names just the operation.
    Request request;
    Response response;
    if ((guard.proxy().*call)(s.endpoint.c_str(), nullptr, &request, response) != SOAP_OK) {
        if (what)
            failed(s.host, s.port, what);
        return false;
    }
    use(response);
    return true;
}

} // namespace

bool CKXParamNetInfo::charArrToByteArr(const std::string &text, uint8_t out[4])
{
    int a, b, c, d;
    char tail;
    if (std::sscanf(text.c_str(), "%d.%d.%d.%d%c", &a, &b, &c, &d, &tail) != 4)
        return false;
    out[0] = uint8_t(a), out[1] = uint8_t(b), out[2] = uint8_t(c), out[3] = uint8_t(d);
    return true;
}

std::string CKXParamNetInfo::ByteArrTocharArr(const uint8_t in[4])
{
    return std::to_string(in[0]) + "." + std::to_string(in[1]) + "." + std::to_string(in[2]) + "." +
           std::to_string(in[3]);
}

int CKXParamNetInfo::PrefixLengthToNetMask(uint8_t out[4], int prefix)
{
    if (prefix < 0 || prefix > 32)
        return -1;
    // Shifting a 32-bit value by 32 is undefined, hence the separate case for 0. A prefix of 20
    // gives ~0 << 12 = 0xFFFFF000, written out as 255.255.240.0.
    const uint32_t mask = prefix == 0 ? 0 : ~uint32_t(0) << (32 - prefix);
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(mask >> (24 - 8 * i));
    return 0;
}

int CKXParamNetInfo::NetMaskToPrefixLength(const uint8_t *in, int &out)
{
    out = 0;
    if (!in)
        return -1;
    for (int i = 0; i < 4 && in[i]; ++i)
        for (int bit = 0; bit < 8; ++bit)
            out += (in[i] >> bit) & 1;
    return 0;
}

bool CKXParamNetInfo::QueryParamEx(const KXNetQueryParamParamEx *block)
{
    uint8_t net[kSize] = {};
    // This mask stands if no interface yields a usable address.
    const uint8_t defaultMask[4] = {255, 255, 255, 0};
    std::memcpy(net + kMask, defaultMask, 4);
    const Service service{m_endpoint, m_host, m_port, m_user, m_password};
    // The requests are chained with &&, so the first failure, logged by ask, skips the rest.
    const bool answered =
        ask(service, &DeviceBindingProxy::GetNetworkInterfaces, "Get NetworkInterfaces",
            [&](const _tds__GetNetworkInterfacesResponse &response) {
                for (const tt__NetworkInterface *nic : response.NetworkInterfaces) {
                    if (!nic || !nic->Enabled || !nic->Info || !nic->IPv4 || !nic->IPv4->Config)
                        continue;
                    bool dhcp = false;
                    const tt__PrefixedIPv4Address *address = currentAddress(*nic->IPv4->Config, dhcp);
                    if (!address || !charArrToByteArr(address->Address, net + kIp))
                        continue;
                    net[kDhcp] = dhcp ? 1 : 0;
                    net[kMode] = dhcp ? 0 : 1;
                    if (PrefixLengthToNetMask(net + kMask, address->PrefixLength) != 0) {
                        const uint8_t fallback[4] = {255, 255, 0, 0};
                        std::memcpy(net + kMask, fallback, 4);
                    }
                }
            }) &&
        ask(service, &DeviceBindingProxy::GetDNS, "Get DNSAddress", [&](const _tds__GetDNSResponse &response) {
            // A manual server is the one reported; without it the DNS bytes stay zero.
            const tt__DNSInformation *dns = response.DNSInformation;
            if (dns && !dns->DNSManual.empty() && dns->DNSManual[0] && dns->DNSManual[0]->IPv4Address)
                charArrToByteArr(*dns->DNSManual[0]->IPv4Address, net + kDns);
        }) &&
        ask(service, &DeviceBindingProxy::GetNetworkDefaultGateway, "Get DefaultGateway",
            [&](const _tds__GetNetworkDefaultGatewayResponse &response) {
                if (response.NetworkGateway && !response.NetworkGateway->IPv4Address.empty())
                    charArrToByteArr(response.NetworkGateway->IPv4Address[0], net + kGateway);
            });
    if (!answered)
        return false;
    // Without the protocols the ports stay zero.
    ask(service, &DeviceBindingProxy::GetNetworkProtocols, nullptr,
        [&](const _tds__GetNetworkProtocolsResponse &response) {
            // The result of this request is ignored and it has no name to log, so a failure passes
            // silently. Disabled protocols are skipped, and an enabled one reports its first port.
            for (const tt__NetworkProtocol *p : response.NetworkProtocols) {
                if (!p || !p->Enabled || p->Port.empty())
                    continue;
                if (p->Name == tt__NetworkProtocolType__HTTP)
                    putU32(net + kWebPort, uint32_t(p->Port[0]));
                else if (p->Name == tt__NetworkProtocolType__RTSP)
                    putU32(net + kRtspPort, uint32_t(p->Port[0]));
            }
        });
    deliverEx(block, net, sizeof net);
    return true;
}

bool CKXParamNetInfo::SetParam(const KXNetSetParamParam *block)
{
    if (!block || !block->param)
        return false;
    uint8_t net[kSize];
    // The caller's block has to be at least kSize bytes long.
    std::memcpy(net, block->param, kSize);

    Guard guard(m_host, m_port, m_user, m_password);
    guard.prepare(true);
    _tds__GetNetworkInterfaces getInterfaces;
    _tds__GetNetworkInterfacesResponse interfaces;
    if (guard.proxy().GetNetworkInterfaces(m_endpoint.c_str(), nullptr, &getInterfaces, interfaces) != SOAP_OK ||
        interfaces.NetworkInterfaces.empty() || !interfaces.NetworkInterfaces[0])
        return false;
    const tt__NetworkInterface &nic = *interfaces.NetworkInterfaces[0];
    _tds__SetNetworkInterfaces setInterface;
    setInterface.InterfaceToken = nic.token;
    tt__NetworkInterfaceSetConfiguration configuration;
    bool enabled = true;
    // Keeps the MTU the camera reports, because the request below carries an MTU in any case.
    int mtu = nic.Info && nic.Info->MTU ? *nic.Info->MTU : kDefaultMtu;
    configuration.Enabled = &enabled;
    configuration.MTU = &mtu;
    tt__IPv4NetworkInterfaceSetConfiguration ipv4;
    bool ipv4Enabled = true;
    // The mode byte alone decides; with DHCP the address and mask in the block are ignored.
    bool dhcp = net[kMode] == 0;
    ipv4.Enabled = &ipv4Enabled;
    ipv4.DHCP = &dhcp;
    tt__PrefixedIPv4Address manual;
    if (!dhcp) {
        manual.Address = ByteArrTocharArr(net + kIp);
        const tt__IPv4Configuration *current = nic.IPv4 ? nic.IPv4->Config : nullptr;
        if (current) {
            int prefix = 0;
            NetMaskToPrefixLength(net + kMask, prefix);
            // A mask whose first byte is 0 counts as not given, so the prefix in use is kept: a
            // camera at 24 stays at 24.
            if (net[kMask] == 0) {
                bool onDhcp = false;
                const tt__PrefixedIPv4Address *now = currentAddress(*current, onDhcp);
                prefix = now ? now->PrefixLength : 0;
            }
            manual.PrefixLength = prefix;
            ipv4.Manual.push_back(&manual);
        }
    }
    configuration.IPv4 = &ipv4;
    setInterface.NetworkInterface = &configuration;

    guard.prepare(true);
    _tds__SetNetworkDefaultGateway setGateway;
    setGateway.IPv4Address.push_back(ByteArrTocharArr(net + kGateway));
    _tds__SetNetworkDefaultGatewayResponse gatewaySet;
    // This is the first change sent, so a refusal here leaves the camera as it was.
    if (guard.proxy().SetNetworkDefaultGateway(m_endpoint.c_str(), nullptr, &setGateway, gatewaySet) != SOAP_OK) {
        failed(m_host, m_port, "Set GatewayAddr");
        return false;
    }

    guard.prepare(true);
    _tds__SetDNS setDns;
    setDns.FromDHCP = false;
    tt__IPAddress dns;
    dns.Type = tt__IPType__IPv4;
    std::string dnsText = ByteArrTocharArr(net + kDns);
    dns.IPv4Address = &dnsText;
    setDns.DNSManual.push_back(&dns);
    _tds__SetDNSResponse dnsSet;
    // A refused DNS server is logged but does not stop the remaining steps.
    if (guard.proxy().SetDNS(m_endpoint.c_str(), nullptr, &setDns, dnsSet) != SOAP_OK)
        failed(m_host, m_port, "Set DNSAddr");

    guard.prepare(true);
    _tds__GetNetworkProtocols getProtocols;
    _tds__GetNetworkProtocolsResponse protocols;
    // If the protocols cannot be read, the ports are left alone and the set goes on.
    if (guard.proxy().GetNetworkProtocols(m_endpoint.c_str(), nullptr, &getProtocols, protocols) == SOAP_OK) {
        const int webPort = int(getU32(net + kWebPort)), rtspPort = int(getU32(net + kRtspPort));
        bool changed = false;
        for (tt__NetworkProtocol *p : protocols.NetworkProtocols) {
            if (!p || p->Port.empty())
                continue;
            int &first = p->Port[0];
            // Protocols other than HTTP and RTSP are compared with their own port and so never
            // count as changed. With 80 on the camera and 8080 in the block, the HTTP entry is
            // rewritten in place and the list is sent.
            const int wanted = p->Name == tt__NetworkProtocolType__HTTP   ? webPort
                               : p->Name == tt__NetworkProtocolType__RTSP ? rtspPort
                                                                          : first;
            if (wanted != first) {
                first = wanted;
                changed = true;
            }
        }
        // With equal ports no request is made. The whole list goes back, so the other entries keep
        // their settings. A refusal returns before the interface change is sent, but the new
        // gateway stays in place.
        if (changed) {
            guard.prepare(true);
            _tds__SetNetworkProtocols setProtocols;
            setProtocols.NetworkProtocols = protocols.NetworkProtocols;
            _tds__SetNetworkProtocolsResponse protocolsSet;
            if (guard.proxy().SetNetworkProtocols(m_endpoint.c_str(), nullptr, &setProtocols, protocolsSet) !=
                SOAP_OK) {
                failed(m_host, m_port, "Set webport");
                return false;
            }
        }
    }

    guard.prepare(true);
    _tds__SetNetworkInterfacesResponse interfaceSet;
    if (guard.proxy().SetNetworkInterfaces(m_endpoint.c_str(), nullptr, &setInterface, interfaceSet) != SOAP_OK) {
        failed(m_host, m_port, "set NetworkInterfacesInfo");
        return false;
    }
    // The settings have been accepted by now, so a failed reboot request is logged and the result
    // is still true.
    if (interfaceSet.RebootNeeded) {
        guard.prepare(true);
        _tds__SystemReboot reboot;
        _tds__SystemRebootResponse rebooting;
        if (guard.proxy().SystemReboot(m_endpoint.c_str(), nullptr, &reboot, rebooting) == SOAP_OK)
            onvifLog(LogCategory::MsgStatus, "dev(%s:%d) %s ...", m_host.c_str(), m_port, rebooting.Message.c_str());
        else
            failed(m_host, m_port, "System Reboot");
    }
    return true;
}

bool CKXParamNetInfo::get_HostName(char *out)
{
    const Service service{m_endpoint, m_host, m_port, m_user, m_password};
    return ask(service, &DeviceBindingProxy::GetHostname, nullptr, [&](const _tds__GetHostnameResponse &response) {
        const std::string *name = response.HostnameInformation ? response.HostnameInformation->Name : nullptr;
        // The buffer needs room for kHostNameSize bytes. strncpy adds no terminator when the name
        // fills the space, so the last byte is set separately. A missing name gives an empty
        // string, while a failed request leaves the buffer unwritten.
        std::strncpy(out, name ? name->c_str() : "", kHostNameSize - 1);
        out[kHostNameSize - 1] = '\0';
    });
}

bool CKXParamNetInfo::set_HostName(const std::string &text)
{
    Guard guard(m_host, m_port, m_user, m_password);
    guard.prepare(true);
    _tds__SetHostname request;
    request.Name = text;
    _tds__SetHostnameResponse response;
    return guard.proxy().SetHostname(m_endpoint.c_str(), nullptr, &request, response) == SOAP_OK;
}

} // namespace kxonvif
