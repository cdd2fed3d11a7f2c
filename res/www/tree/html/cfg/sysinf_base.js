// The device's identity: what it reports is shown as it came; its name, its number and P2P can be changed.
// The name slot holds 36 bytes: a longer name would be cut on the device, so it is not taken.
var readOnly = [["DeviceType", "IDS_SYS_DEVICETYPE"], ["SoftwareVer", "IDS_SYS_SOFTWAREVER"],
    ["HardwareVer", "IDS_SYS_HARDWAREVER"], ["IEVer", "IDS_SYS_IEVER"], ["SerialNumber", "IDS_SYS_SERIALNUMBER"],
    ["MacAddr", "IDS_SYS_MACADDR"], ["IpAddr", "IDS_SYS_IPADDR"], ["P2pUID", "IDS_SYS_P2PUID"],
    ["HddStatus", "IDS_SYS_HDDSTATUS"]];
var infoRows = [
    { key: "DeviceName", label: "IDS_SYS_DEVICE_NAME", kind: "input", maxBytes: 36, tooLong: "IDS_SYS_NAME_TOO_LONG" },
    { key: "DeviceID", label: "IDS_SYS_DEVICE_ID", kind: "number", min: 0, max: 4294967295 },
    { key: "P2PSwitch", label: "IDS_SYS_P2P", kind: "check" }
];
for (var r = 0; r < readOnly.length; ++r)
    infoRows.push({ key: readOnly[r][0], label: readOnly[r][1], kind: "text" });
CfgForm.single({
    prefix: "SysInfo", pageId: "sysinf_base", page: 502, title: "IDS_CFGPAGE_SYSINF_BASE",
    query: { bQuerySecondParam: true },
    saveKeys: ["DeviceName", "DeviceID", "P2PSwitch"],
    fields: infoRows
});
