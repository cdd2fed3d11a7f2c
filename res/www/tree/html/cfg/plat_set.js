// The device's registration with a remote management platform: the platform's address and transport, and
// the identifier the device registers under.
CfgForm.single({
    prefix: "Plat", pageId: "plat_set", page: 529, title: "IDS_CFGPAGE_PLAT_SET",
    fields: [
        { key: "PlatEnable", label: "IDS_PLAT_ON", kind: "check" },
        { key: "PlatAddr", label: "IDS_PLAT_ADDRESS", kind: "input", maxBytes: 35, tooLong: "IDS_TEXT_TOO_LONG" },
        { key: "PlatPort", label: "IDS_PLAT_PORT", kind: "number", min: 1, max: 65535 },
        { key: "PlatProtocol", label: "IDS_PLAT_PROTOCOL", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_PLAT_UDP"], [1, "IDS_PLAT_TCP"]]) },
        { key: "PlatPuid", label: "IDS_PLAT_PUID", kind: "input", maxBytes: 35, tooLong: "IDS_TEXT_TOO_LONG" },
        { key: "PlatSelect", label: "IDS_PLAT_SELECT", kind: "number", min: 0, max: 255 }
    ]
});
