// The custom stream protocols an IP channel may be added with: a name and, per stream, the type,
// transmission, port and source path. Which channels use a protocol is the device's and goes back as read.
CfgForm.fields({
    prefix: "ProManage", pageId: "Protocol_manage", page: 589, title: "IDS_CFGPAGE_PROTOCOL_MANAGE",
    entryLabel: "IDS_PROTO_ENTRY",
    fields: [
        { key: "ProtocolName", label: "IDS_PROTO_NAME", kind: "input", maxBytes: 16, tooLong: "IDS_TEXT_TOO_LONG" },
        { key: "MainType", label: "IDS_PROTO_MAIN_TYPE", kind: "select", choices: CfgForm.fixed([[0, "IDS_PROTO_RTSP"]]) },
        { key: "MainTransmisson", label: "IDS_PROTO_MAIN_TRANSPORT", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_IMG_AUTO"], [1, "IDS_PROTO_UDP"], [2, "IDS_PROTO_RTP"]]) },
        { key: "MainPort", label: "IDS_PROTO_MAIN_PORT", kind: "number", min: 1, max: 65535 },
        { key: "MainSourcePath", label: "IDS_PROTO_MAIN_PATH", kind: "input", maxBytes: 120,
          tooLong: "IDS_TEXT_TOO_LONG" },
        { key: "EnableSubStream", label: "IDS_PROTO_SUB_ON", kind: "check" },
        { key: "SubType", label: "IDS_PROTO_SUB_TYPE", kind: "select", choices: CfgForm.fixed([[0, "IDS_PROTO_RTSP"]]),
          show: function (obj) { return Number(obj.EnableSubStream) !== 0; } },
        { key: "SubTransmisson", label: "IDS_PROTO_SUB_TRANSPORT", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_IMG_AUTO"], [1, "IDS_PROTO_UDP"], [2, "IDS_PROTO_RTP"]]),
          show: function (obj) { return Number(obj.EnableSubStream) !== 0; } },
        { key: "SubPort", label: "IDS_PROTO_SUB_PORT", kind: "number", min: 1, max: 65535,
          show: function (obj) { return Number(obj.EnableSubStream) !== 0; } },
        { key: "SubSourcePath", label: "IDS_PROTO_SUB_PATH", kind: "input", maxBytes: 120,
          tooLong: "IDS_TEXT_TOO_LONG", show: function (obj) { return Number(obj.EnableSubStream) !== 0; } }
    ]
});
