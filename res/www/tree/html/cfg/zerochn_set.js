// The zero channel: one composed stream of several channels. The layout's channel list goes back as it came.
CfgForm.single({
    prefix: "ZeroChn", pageId: "zerochn_set", page: 601, title: "IDS_CFGPAGE_ZEROCHN_SET",
    fields: [
        { key: "zeroChnSwitch", label: "IDS_ZERO_ON", kind: "check" },
        { key: "ChnName", label: "IDS_OSD_NAME", kind: "input", maxBytes: 64, tooLong: "IDS_TEXT_TOO_LONG" },
        { key: "Position", label: "IDS_ZERO_POSITION", kind: "number", min: 0, max: 255 },
        { key: "resolution", label: "IDS_ENC_RESOLUTION", kind: "number", min: 0, max: 255 },
        { key: "fps", label: "IDS_ENC_FPS", kind: "number", min: 1, max: 255 },
        { key: "bitrate", label: "IDS_ENC_BITRATE", kind: "number", min: 0, max: 255 },
        { key: "SplitMode", label: "IDS_VO_SPLIT", kind: "number", min: 0, max: 255 },
        { key: "DwellTime", label: "IDS_ZERO_DWELL", kind: "number", min: 0, max: 255, unit: "IDS_SECONDS" }
    ]
});
