// The device's addressing, DNS servers and ports. Addresses are edited byte by byte; the modes offered are
// those the device says it has. The answer goes back whole, so the dial-up passwords stay masked and kept.
function netAddress(key, label) {
    var parts = [];
    for (var i = 0; i < 4; ++i)
        parts.push({ key: key + "." + i + ".item", kind: "number", min: 0, max: 255, narrow: true });
    return { key: key, label: label, separators: [".", ".", "."], parts: parts };
}

function netPort(key, label) {
    return { key: key, label: label, kind: "number", min: 1, max: 65535 };
}

// Static addressing is always there; the others when the device offers them.
function netModes(obj) {
    var modes = [];
    if (Number(obj.EnableDHCP) !== 0)
        modes.push([0, "IDS_NET_MODE_DHCP"]);
    if (Number(obj.EnablePPPOE) !== 0)
        modes.push([1, "IDS_NET_MODE_PPPOE"]);
    modes.push([2, "IDS_NET_MODE_STATIC"]);
    if (Number(obj.Enable3G) !== 0)
        modes.push([3, "IDS_NET_MODE_3G"]);
    if (Number(obj.EnableWifi) !== 0)
        modes.push([4, "IDS_NET_MODE_WIRELESS"]);
    return CfgForm.fixed(modes)(obj);
}

CfgForm.single({
    prefix: "NetBase", pageId: "net_base", page: 511, title: "IDS_CFGPAGE_NET_BASE",
    fields: [
        { key: "NetworkMode", label: "IDS_NET_MODE", kind: "select", choices: netModes },
        netAddress("IPAddr", "IDS_NET_IPADDR"),
        netAddress("NetMask", "IDS_NET_NETMASK"),
        netAddress("GateWay", "IDS_NET_GATEWAY"),
        netAddress("dns1", "IDS_NET_DNS1"),
        netAddress("dns2", "IDS_NET_DNS2"),
        netPort("Port", "IDS_NET_CLIENT_PORT"),
        netPort("WebPort", "IDS_NET_WEB_PORT"),
        netPort("MobilePort", "IDS_NET_MOBILE_PORT"),
        netPort("HttpsIntPort", "IDS_NET_HTTPS_PORT"),
        netPort("RtspPort", "IDS_NET_RTSP_PORT"),
        { key: "UseUPNP", label: "IDS_NET_UPNP", kind: "check" },
        { key: "P2Pswitch", label: "IDS_NET_P2P", kind: "check" },
        { key: "Local_ipv6_addr", label: "IDS_NET_IPV6_LOCAL", kind: "text" },
        { key: "Global_ipv6_addr", label: "IDS_NET_IPV6_GLOBAL", kind: "text" },
        { key: "ExternIP", label: "IDS_NET_EXTERN_IP", kind: "text" }
    ]
});
