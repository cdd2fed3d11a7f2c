// The device's RTSP server: whether it runs, its port, and who may watch its streams. The network form sets
// the same block's other ports; the client saves only these fields into what the device holds.
CfgForm.single({
    prefix: "PortCfg", pageId: "port_configuration", page: 548, title: "IDS_CFGPAGE_PORT_CONFIGURATION",
    fields: [
        { key: "RtspEnable", label: "IDS_RTSP_ON", kind: "check" },
        { key: "RtspPort", label: "IDS_RTSP_PORT", kind: "number", min: 1, max: 65535 },
        { key: "enAuthMode", label: "IDS_RTSP_AUTH_MODE", kind: "number", min: 0, max: 255 },
        { key: "anonymousLogin", label: "IDS_RTSP_ANONYMOUS", kind: "check" },
        { key: "RtspUserName", label: "IDS_NET_USERNAME", kind: "input", maxBytes: 31, tooLong: "IDS_TEXT_TOO_LONG" },
        { key: "RtspPassword", label: "IDS_NET_PASSWORD", kind: "password", maxBytes: 31,
          tooLong: "IDS_TEXT_TOO_LONG" },
        { key: "Checkflag", label: "IDS_RTSP_CHECK", kind: "check" }
    ]
});
