// Automatic firmware upgrade: whether the device upgrades itself and whether it asks first.
CfgForm.single({
    prefix: "AutoUpgrade", pageId: "auto_upgrade", page: 556, title: "IDS_CFGPAGE_AUTO_UPGRADE",
    fields: [
        { key: "DeviceType", label: "IDS_SYS_DEVICETYPE", kind: "text" },
        { key: "SoftwareVer", label: "IDS_SYS_SOFTWAREVER", kind: "text" },
        { key: "AutoUpgradeEnable", label: "IDS_AUTO_UPGRADE_ON", kind: "check" },
        { key: "AutoUpgradePrompt", label: "IDS_AUTO_UPGRADE_PROMPT", kind: "check",
          show: function (obj) { return Number(obj.AutoUpgradeEnable) !== 0; } }
    ]
});
