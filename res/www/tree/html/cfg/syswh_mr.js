// Factory defaults of chosen groups of settings. There is nothing to read: the operator ticks the groups,
// confirms, and the device restores them. The network settings restore with or without the address.
(function () {
    var tool = CfgForm.tool("SysDefault", "IDS_CFGPAGE_SYSWH_MR");
    if (!tool)
        return;
    var kGroups = [
        ["DisplaySet_flag", "IDS_DEF_DISPLAY"], ["RecordSet_flag", "IDS_DEF_RECORD"],
        ["NetworkSet_flag", "IDS_DEF_NETWORK"], ["AlarmSet_flag", "IDS_DEF_ALARM"],
        ["DeviceSet_flag", "IDS_DEF_DEVICE"], ["SystemSet_flag", "IDS_DEF_SYSTEM"],
        ["AdvanceSet_flag", "IDS_DEF_ADVANCE"], ["IntelligentSet_flag", "IDS_DEF_INTELLIGENT"],
        ["Pairing_flag", "IDS_DEF_PAIRING"]
    ];
    var kNetworkWithAddress = 2;
    var table = tool.table();
    var boxes = [];
    for (var i = 0; i < kGroups.length; ++i) {
        var box = CfgForm.make("input", { id: tool.id(kGroups[i][0]), type: "checkbox" });
        boxes.push(box);
        tool.row(table, kGroups[i][1], [box]);
    }
    var address = CfgForm.make("input", { id: tool.id("NetworkAddress"), type: "checkbox" });
    var addressRow = tool.row(table, "IDS_DEF_NETWORK_ADDRESS", [address], "NetworkAddress_row");
    var network = tool.el("NetworkSet_flag");
    var all = CfgForm.make("input", { id: tool.id("all"), type: "checkbox" });
    tool.row(table, "IDS_ALL", [all]);

    function showAddress() {
        addressRow.style.display = network.checked ? "" : "none";
    }
    network.onchange = showAddress;
    all.onchange = function () {
        for (var b = 0; b < boxes.length; ++b)
            boxes[b].checked = all.checked;
        showAddress();
    };
    showAddress();

    var restore = tool.button("restore", "IDS_DEF_RESTORE");
    tool.buttons([restore]);

    function request() {
        var out = {};
        var any = false;
        for (var g = 0; g < kGroups.length; ++g) {
            out[kGroups[g][0]] = boxes[g].checked ? 1 : 0;
            any = any || boxes[g].checked;
        }
        if (network.checked && address.checked)
            out.NetworkSet_flag = kNetworkWithAddress;
        return any ? out : null;
    }

    restore.onclick = function () {
        if (!request()) {
            tool.popup("IDS_DEF_NONE", false);
            return;
        }
        tool.confirm("IDS_DEF_CONFIRM", function () {
            var flags = request();
            if (flags)
                RfParamCall(function () {
                }, CfgForm.text("IDS_CFGPAGE_SYSWH_MR"), 521, 2000, "Set", flags);
        });
    };
}());
