// The device's disks: size, free space and recording time left, the overwrite policy and eSATA recording.
// Formatting the ticked disks and testing a network disk are one-shot requests the device answers later;
// the save sends only the two switches.
(function () {
    "use strict";

    var kPage = 503;
    var kTitle = "IDS_CFGPAGE_SYSINF_HDD";
    var kAsyncJson = 138;
    var kAsyncAnswer = 19;
    var kFormat = "HDD_FormatHdd";
    var kNetTest = "HDD_TestNetHdd";
    var kStateTexts = { 0: "IDS_HDD_STATE_NONE", 1: "IDS_HDD_STATE_NORMAL", 2: "IDS_HDD_STATE_UNFORMATTED",
                        3: "IDS_HDD_STATE_ERROR" };
    var kColumns = [
        ["no", "IDS_HDD_NO"], ["state", "IDS_HDD_STATE"], ["total", "IDS_HDD_TOTAL"], ["free", "IDS_HDD_FREE"],
        ["time", "IDS_HDD_FREE_TIME"]
    ];

    var tool = CfgForm.tool("Hdd", kTitle);
    if (!tool.root)
        return;
    var make = CfgForm.make;
    var text = CfgForm.text;
    var disks = null;
    var pending = ""; // the request whose answer is awaited

    // The page gives sizes 1024 times smaller than the device counts them; the device's own pages show
    // them divided by 1024 again, as gigabytes.
    function gigabytes(v) {
        return (Number(v) / 1024).toFixed(2) + " GB";
    }

    function escaped(s) {
        var box = make("span");
        box.textContent = s;
        return box.innerHTML;
    }

    function timeLeft(disk) {
        if (Number(disk.HddFreeRecord) !== 0)
            return disk.HddFreeRecord + " " + text("IDS_HDD_HOURS");
        return disk.HddFreeRecord_Min + " " + text("IDS_HDD_MINUTES");
    }

    function cellText(column, disk) {
        switch (column) {
        case "no": return String(Number(disk.HddNo) + 1);
        case "state": return kStateTexts[disk.HddState] ? text(kStateTexts[disk.HddState]) : String(disk.HddState);
        case "total": return gigabytes(disk.HddTotalSize);
        case "free": return gigabytes(disk.HddFreeSize);
        default: return timeLeft(disk);
        }
    }

    // ---- the parts of the page ----

    var list = make("table", { id: tool.id("table"), "class": "cfg_list" });
    var head = make("tr");
    head.appendChild(make("th"));
    for (var c = 0; c < kColumns.length; ++c)
        head.appendChild(CfgForm.labelled("th", {}, kColumns[c][1]));
    list.appendChild(head);
    tool.root.appendChild(list);
    var none = tool.note("none", "IDS_HDD_NONE");
    none.style.display = "none";

    var settings = tool.table();
    var overwrite = make("select", { id: tool.id("OverWrite") });
    tool.row(settings, "IDS_HDD_OVERWRITE", [overwrite]);
    var esata = make("input", { id: tool.id("ESataRecEnable"), type: "checkbox" });
    tool.row(settings, "IDS_HDD_ESATA", [esata]);

    var refresh = tool.button("refresh", "IDS_REFRESH", "cfg_refresh");
    var save = tool.button("save", "IDS_SAVE", "cfg_save");
    var format = tool.button("format", "IDS_HDD_FORMAT");
    tool.buttons([refresh, save, format]);

    var netTable = tool.table();
    var netIp = make("input", { id: tool.id("netIp"), type: "text", "class": "cfg_input" });
    tool.row(netTable, "IDS_HDD_NET_ADDRESS", [netIp]);
    var netPath = make("input", { id: tool.id("netPath"), type: "text", "class": "cfg_input" });
    tool.row(netTable, "IDS_HDD_NET_PATH", [netPath]);
    var netTest = tool.button("netTest", "IDS_HDD_NET_TEST");
    tool.buttons([netTest]);

    // ---- showing what the device answered ----

    function fillOverwrite(first) {
        overwrite.innerHTML = "";
        var lines = Array.isArray(first.OverWriteList) ? first.OverWriteList : [];
        var found = false;
        for (var i = 0; i < lines.length; ++i) {
            if (!lines[i])
                continue;
            overwrite.appendChild(make("option", { value: String(i) }, lines[i]));
            found = found || i === Number(first.OverWrite);
        }
        // A code the list does not name stays as the device gave it, shown by its number.
        if (!found)
            overwrite.appendChild(make("option", { value: String(first.OverWrite) }, String(first.OverWrite)));
        overwrite.value = String(first.OverWrite);
    }

    function render() {
        while (list.rows.length > 1)
            list.deleteRow(1);
        for (var i = 0; i < disks.length; ++i) {
            var tr = make("tr", { id: tool.id("row_" + i) });
            var pick = make("td");
            pick.appendChild(make("input", { id: tool.id("pick_" + i), type: "checkbox" }));
            tr.appendChild(pick);
            for (var c = 0; c < kColumns.length; ++c)
                tr.appendChild(make("td", { id: tool.id(kColumns[c][0] + "_" + i) }, cellText(kColumns[c][0], disks[i])));
            list.appendChild(tr);
        }
        none.style.display = disks.length === 0 ? "" : "none";
        // A device without disks still answers its switches when it has any: only a save of them needs an entry.
        var first = disks.length ? disks[0] : { OverWrite: 0, ESataRecEnable: 0, OverWriteList: [] };
        fillOverwrite(first);
        esata.checked = Number(first.ESataRecEnable) !== 0;
    }

    // then: shown once the list is read again, in place of the read's own pop-up.
    function read(then) {
        RfParamCall(function (answer) {
            if (!tool.alive() || !Array.isArray(answer))
                return;
            disks = answer;
            render();
            if (then)
                tool.popup(then.text, then.good);
        }, then ? kTitleNoTips : text(kTitle), kPage, 1000, "Get");
    }

    // ---- requests ----

    refresh.onclick = function () {
        read();
    };

    save.onclick = function () {
        if (!disks)
            return;
        var entry = { OverWrite: Number(overwrite.value), ESataRecEnable: esata.checked ? 1 : 0 };
        RfParamCall(function () {
        }, text(kTitle), kPage, 2000, "Set", [entry]);
    };

    function ask(msgType, data) {
        pending = msgType;
        MasklayerShow();
        tool.request(kAsyncJson, 0, { param: { msgType: msgType, data: data } });
    }

    format.onclick = function () {
        var mask = 0;
        for (var i = 0; disks && i < disks.length; ++i) {
            if (tool.el("pick_" + i).checked)
                mask = (mask | (1 << (Number(disks[i].HddNo) & 31))) >>> 0;
        }
        if (mask === 0) {
            tool.popup("IDS_HDD_PICK_ONE", false);
            return;
        }
        tool.confirm("IDS_HDD_FORMAT_ASK", function () {
            ask(kFormat, { HddBitmap: mask });
        });
    };

    netTest.onclick = function () {
        if (!netIp.value) {
            tool.popup("IDS_HDD_NET_NO_ADDRESS", false);
            return;
        }
        ask(kNetTest, { IpAddr: netIp.value, Path: netPath.value });
    };

    tool.onAnswer(kAsyncAnswer, function (subType, data) {
        var answer = data && data.Data;
        // Only the answer to this page's own request; other pages share the answer type.
        if (!pending || !answer || typeof answer !== "object" || answer.msgType !== pending)
            return;
        var asked = pending;
        pending = "";
        MasklayerHide();
        var good = answer.result === "success" || answer.result === 0;
        var done = asked === kFormat ? (good ? "IDS_HDD_FORMAT_OK" : "IDS_HDD_FORMAT_FAILED")
                                     : (good ? "IDS_HDD_NET_OK" : "IDS_HDD_NET_FAILED");
        // The device's words go into the pop-up as text, never as markup.
        var reason = !good && typeof answer.reason === "string" && answer.reason ? ": " + escaped(answer.reason) : "";
        var shown = { text: text(done) + reason, good: good };
        if (good && asked === kFormat)
            read(shown);
        else
            tool.popup(shown.text, shown.good);
    });

    read();
}());
