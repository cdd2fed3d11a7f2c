// The device's identity: what it reports is shown as it came; its name, its number and P2P can be changed.
// The name slot holds 36 bytes: a longer name would be cut on the device, so it is not taken.
var readOnly = ["DeviceType", "SoftwareVer", "HardwareVer", "IEVer", "SerialNumber", "MacAddr", "IpAddr",
    "P2pUID", "HddStatus"];
var infoRows = [
    { key: "DeviceName", label: "IDS_SYS_DEVICE_NAME", kind: "input", maxBytes: 36, tooLong: "IDS_SYS_NAME_TOO_LONG" },
    { key: "DeviceID", label: "IDS_SYS_DEVICE_ID", kind: "number", min: 0, max: 4294967295 },
    { key: "P2PSwitch", label: "IDS_SYS_P2P", kind: "check" }
];
for (var r = 0; r < readOnly.length; ++r)
    infoRows.push({ key: readOnly[r], label: "IDS_SYS_" + readOnly[r].toUpperCase(), kind: "text" });
CfgForm.single({
    prefix: "SysInfo", pageId: "sysinf_base", page: 502, title: "IDS_CFGPAGE_SYSINF_BASE",
    query: { bQuerySecondParam: true },
    saveKeys: ["DeviceName", "DeviceID", "P2PSwitch"],
    fields: infoRows
});
