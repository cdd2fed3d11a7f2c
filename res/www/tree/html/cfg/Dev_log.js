// The device's own log: searched by time span and kind, shown as a table, exported as a workbook into a
// folder the operator picks through the client.
(function () {
    var tool = CfgForm.tool("DevLog", "IDS_CFGPAGE_DEV_LOG");
    if (!tool)
        return;
    var kLogPage = 160608, kWorkbook = 109, kWorkbookAnswer = 56;
    var kAllKinds = 255;
    var kLayoutPlain = 1, kLayoutByChannel = 2;
    var kKinds = [[kAllKinds, "IDS_LOG_TYPE_ALL"], [0, "IDS_LOG_TYPE_0"], [1, "IDS_LOG_TYPE_1"],
        [2, "IDS_LOG_TYPE_2"], [3, "IDS_LOG_TYPE_3"], [4, "IDS_LOG_TYPE_4"], [5, "IDS_LOG_TYPE_5"],
        [6, "IDS_LOG_TYPE_6"], [7, "IDS_LOG_TYPE_7"]];
    var title = CfgForm.text("IDS_CFGPAGE_DEV_LOG");
    var make = CfgForm.make;
    var entries = [];

    function two(n) {
        return (n < 10 ? "0" : "") + n;
    }

    function timeText(d, h, m, s) {
        return d.getFullYear() + "-" + two(d.getMonth() + 1) + "-" + two(d.getDate()) + " " + two(h) + ":" +
               two(m) + ":" + two(s);
    }

    // "YYYY-MM-DD HH:MM:SS" as its six numbers, or null when it is no such time.
    function parseTime(text) {
        var m = /^\s*(\d{4})-(\d{1,2})-(\d{1,2})\s+(\d{1,2}):(\d{1,2}):(\d{1,2})\s*$/.exec(text);
        if (!m)
            return null;
        var t = { year: +m[1], month: +m[2], day: +m[3], hour: +m[4], minute: +m[5], second: +m[6] };
        if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 59)
            return null;
        return t;
    }

    function later(a, b) {
        var keys = ["year", "month", "day", "hour", "minute", "second"];
        for (var i = 0; i < keys.length; ++i) {
            if (a[keys[i]] !== b[keys[i]])
                return a[keys[i]] > b[keys[i]];
        }
        return false;
    }

    var table = tool.table();
    var today = new Date();
    var startField = make("input", { id: tool.id("start"), type: "text", "class": "cfg_input" });
    var endField = make("input", { id: tool.id("end"), type: "text", "class": "cfg_input" });
    startField.value = timeText(today, 0, 0, 0);
    endField.value = timeText(today, 23, 59, 59);
    tool.row(table, "IDS_LOG_START", [startField]);
    tool.row(table, "IDS_LOG_END", [endField]);
    var kind = make("select", { id: tool.id("type") });
    for (var k = 0; k < kKinds.length; ++k)
        kind.appendChild(CfgForm.labelled("option", { value: String(kKinds[k][0]) }, kKinds[k][1]));
    tool.row(table, "IDS_LOG_TYPE", [kind]);
    var search = tool.button("search", "IDS_LOG_SEARCH");
    tool.buttons([search]);

    var list = make("table", { id: tool.id("table"), "class": "cfg_list" });
    var head = make("tr");
    var heads = ["IDS_LOG_NO", "IDS_LOG_TIME", "IDS_LOG_TYPE", "IDS_LOG_OPERATION", "IDS_LOG_INFO"];
    for (var h = 0; h < heads.length; ++h)
        head.appendChild(CfgForm.labelled("th", {}, heads[h]));
    list.appendChild(head);
    tool.root.appendChild(list);
    var count = tool.note("count");

    var exportTable = tool.table();
    var layout = make("select", { id: tool.id("layout") });
    layout.appendChild(CfgForm.labelled("option", { value: String(kLayoutPlain) }, "IDS_LOG_LAYOUT_PLAIN"));
    layout.appendChild(CfgForm.labelled("option", { value: String(kLayoutByChannel) }, "IDS_LOG_LAYOUT_CHANNEL"));
    tool.row(exportTable, "IDS_LOG_LAYOUT", [layout]);
    tool.pathRow(exportTable, "exportPath", "IDS_BACKUP_EXPORT_FOLDER");
    var exportButton = tool.button("export", "IDS_EXPORT");
    tool.buttons([exportButton]);

    function kindText(type) {
        for (var i = 0; i < kKinds.length; ++i) {
            if (kKinds[i][0] === type)
                return CfgForm.text(kKinds[i][1]);
        }
        return String(type);
    }

    function info(entry) {
        var li = entry.LogInfo && typeof entry.LogInfo === "object" ? entry.LogInfo : {};
        var parts = [];
        if (li.UserName)
            parts.push(li.UserName);
        if (li.DstUser)
            parts.push("-> " + li.DstUser);
        if (li.ChnID !== undefined)
            parts.push(CfgForm.channelName(li.ChnID));
        if (li.StartTime && li.EndTime)
            parts.push(li.StartTime + " - " + li.EndTime);
        if (li.TimeSrc && li.TimeDst)
            parts.push(li.TimeSrc + " -> " + li.TimeDst);
        if (li.HddID !== undefined)
            parts.push(CfgForm.text("IDS_LOG_DISK") + " " + li.HddID);
        if (li.IPaddr)
            parts.push(li.IPaddr);
        return parts.join("  ");
    }

    function show(found) {
        entries = found;
        while (list.rows.length > 1)
            list.deleteRow(1);
        for (var i = 0; i < found.length; ++i) {
            var e = found[i];
            var tr = make("tr", { id: tool.id("row_" + i) });
            tr.appendChild(make("td", {}, String(i + 1)));
            tr.appendChild(make("td", { id: tool.id("time_" + i) }, String(e.time)));
            tr.appendChild(make("td", { id: tool.id("type_" + i) }, kindText(Number(e.MainType))));
            tr.appendChild(make("td", { id: tool.id("oper_" + i) }, String(e.Operation)));
            tr.appendChild(make("td", { id: tool.id("info_" + i) }, info(e)));
            list.appendChild(tr);
        }
        count.textContent = CfgForm.text("IDS_LOG_COUNT") + " " + found.length;
    }

    search.onclick = function () {
        var from = parseTime(startField.value), to = parseTime(endField.value);
        if (!from || !to || later(from, to)) {
            tool.popup("IDS_LOG_BAD_SPAN", false);
            return;
        }
        var type = Number(kind.value);
        RfParamCall(function (answer) {
            if (!tool.alive())
                return;
            // "suc": the search found nothing.
            show(answer && typeof answer === "object" && Array.isArray(answer.logArr) ? answer.logArr : []);
        }, title, kLogPage, 900, "Get", {
            year1: from.year, month1: from.month, day1: from.day, hour1: from.hour, minute1: from.minute,
            second1: from.second, year2: to.year, month2: to.month, day2: to.day, hour2: to.hour,
            minute2: to.minute, second2: to.second, MainType: type, SubType: 0
        });
    };

    tool.pickers("exportPath");

    tool.onAnswer(kWorkbookAnswer, function (subType, data) {
        var good = !!data && Number(data.Code) === 0;
        tool.popup(good ? "IDS_EXPORT_SUCCESS" : "IDS_EXPORT_FAILED", good);
    });

    // The workbook's rows in the layout chosen: time, operation, details; or channel, kind, time,
    // operation, record flag, address.
    function rows(byChannel) {
        var out = [];
        for (var i = 0; i < entries.length; ++i) {
            var e = entries[i];
            var li = e.LogInfo && typeof e.LogInfo === "object" ? e.LogInfo : {};
            if (byChannel)
                out.push({ ch: li.ChnID !== undefined ? String(Number(li.ChnID) + 1) : "",
                           type: kindText(Number(e.MainType)), time: String(e.time), oper: String(e.Operation),
                           rec: li.Record !== undefined ? String(li.Record) : "", ip: li.IPaddr || "" });
            else
                out.push({ time: String(e.time), oper: String(e.Operation), info: info(e) });
        }
        return out;
    }

    function fileName() {
        var d = new Date();
        return "devlog_" + d.getFullYear() + two(d.getMonth() + 1) + two(d.getDate()) + "_" + two(d.getHours()) +
               two(d.getMinutes()) + two(d.getSeconds()) + ".xlsx";
    }

    exportButton.onclick = function () {
        if (entries.length === 0) {
            tool.popup("IDS_LOG_NOTHING", false);
            return;
        }
        var folder = tool.el("exportPath").value;
        if (!folder) {
            tool.popup("IDS_EXPORT_NO_FOLDER", false);
            return;
        }
        var byChannel = Number(layout.value) === kLayoutByChannel;
        var data = rows(byChannel);
        tool.request(kWorkbook, 0, {
            Path: folder, FileName: fileName(), FileRow: data.length, FileCol: byChannel ? 6 : 3,
            ExcelType: byChannel ? kLayoutByChannel : kLayoutPlain, FileData: data
        });
    };
}());
