// What analytics each channel uses, and the people it counted; read only. The counts go into a workbook in
// a folder the operator picks through the client, row for row as the counts table shows them.
(function () {
    var kWorkbook = 109, kWorkbookAnswer = 56, kSmartLayout = 0;
    var inUse = { 0: "IDS_OFF", 1: "IDS_ON" };
    var make = CfgForm.make;
    var counts = [];

    function two(n) {
        return (n < 10 ? "0" : "") + n;
    }

    var tool = CfgForm.tool("SmartExport", "IDS_SMART_COUNTS");
    if (!tool)
        return;
    var list = make("table", { id: tool.id("table"), "class": "cfg_list" });
    var head = make("tr");
    head.appendChild(CfgForm.labelled("th", {}, "IDS_SMART_COUNT_OF"));
    head.appendChild(CfgForm.labelled("th", {}, "IDS_SMART_COUNT"));
    list.appendChild(head);
    tool.root.appendChild(list);
    var exportTable = tool.table();
    tool.pathRow(exportTable, "exportPath", "IDS_BACKUP_EXPORT_FOLDER");
    var exportButton = tool.button("export", "IDS_EXPORT");
    tool.buttons([exportButton]);
    tool.pickers("exportPath");
    tool.onAnswer(kWorkbookAnswer, function (subType, data) {
        var good = !!data && Number(data.Code) === 0;
        tool.popup(good ? "IDS_EXPORT_SUCCESS" : "IDS_EXPORT_FAILED", good);
    });

    // Two rows per channel shown: people counted in, then out.
    function showCounts(channels, form) {
        counts = [];
        while (list.rows.length > 1)
            list.deleteRow(1);
        for (var i = 0; i < channels.length; ++i) {
            var obj = form.data[channels[i].index];
            var name = CfgForm.channelName(channels[i].ch);
            counts.push({ time: name + " " + CfgForm.text("IDS_SMART_IN"), num: String(obj.InCountDisplay) });
            counts.push({ time: name + " " + CfgForm.text("IDS_SMART_OUT"), num: String(obj.OutCountDisplay) });
        }
        for (var r = 0; r < counts.length; ++r) {
            var tr = make("tr", { id: tool.id("row_" + r) });
            tr.appendChild(make("td", { id: tool.id("of_" + r) }, counts[r].time));
            tr.appendChild(make("td", { id: tool.id("num_" + r) }, counts[r].num));
            list.appendChild(tr);
        }
    }

    CfgForm.status({
        prefix: "SmartInfo", pageId: "sysinf_smart", page: 708, title: "IDS_CFGPAGE_SYSINF_SMART",
        columns: [
            { key: "FunSwitchDisplay", label: "IDS_SMART_FUNCTIONS",
              format: function (obj) { return "0x" + (Number(obj.FunSwitchDisplay) >>> 0).toString(16).toUpperCase(); } },
            { key: "RecordDisplay", label: "IDS_SMART_RECORD", names: inUse },
            { key: "EmailDisplay", label: "IDS_SMART_EMAIL", names: inUse },
            { key: "AlarmOutDisplay", label: "IDS_SMART_ALARMOUT", names: inUse },
            { key: "AlramDisplay", label: "IDS_SMART_ALARM", names: inUse },
            { key: "InCountDisplay", label: "IDS_SMART_IN" },
            { key: "OutCountDisplay", label: "IDS_SMART_OUT" },
            { key: "SceneDisplay", label: "IDS_SMART_SCENE" },
            { key: "CloudVideoIsUsed", label: "IDS_SMART_CLOUD", names: inUse }
        ],
        afterRender: showCounts
    });

    function fileName() {
        var d = new Date();
        return "smart_" + d.getFullYear() + two(d.getMonth() + 1) + two(d.getDate()) + "_" + two(d.getHours()) +
               two(d.getMinutes()) + two(d.getSeconds()) + ".xlsx";
    }

    exportButton.onclick = function () {
        if (counts.length === 0) {
            tool.popup("IDS_SMART_NOTHING", false);
            return;
        }
        var folder = tool.el("exportPath").value;
        if (!folder) {
            tool.popup("IDS_EXPORT_NO_FOLDER", false);
            return;
        }
        tool.request(kWorkbook, 0, { Path: folder, FileName: fileName(), FileRow: counts.length, FileCol: 2,
                                     ExcelType: kSmartLayout, FileData: counts });
    };
}());
