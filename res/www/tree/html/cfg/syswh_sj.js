// Firmware upgrade of the device: the operator picks the file through the client, confirms, and follows
// the device's progress. Only a user with the maintenance right may start it.
(function () {
    var tool = CfgForm.tool("SysUpgrade", "IDS_CFGPAGE_SYSWH_SJ");
    if (!tool)
        return;
    var kFile = 36, kPickFirmware = 37, kStart = 38, kAnswer = 6;
    var kStarted = 3;
    var kRightMaintain = 3;
    var kSrp6Upgrade = 40, kSrp6FileType = 7, kP2pLogin = 1, kP2pSleep = 80;
    // The final statuses of the device and their texts; a status missing here shows the device's own words.
    var kStatusTexts = {
        "upgrade close": "IDS_REMOTEUPGRADE_CLOSED",
        "upgrade ok": "IDS_REMOTEUPGRADE_OK",
        "read file error": "IDS_REMOTEUPGRADE_READFILEFAIL",
        "invalid file": "IDS_REMOTEUPGRADE_INVALIDFILE",
        "version error": "IDS_REMOTEUPGRADE_VERERROR",
        "upgrading": "IDS_IPC_UPDATE",
        "version same": "IDS_REMOTEUPGRAD_SAME",
        "language error": "IDS_REMOTEUPGRAD_LANERR",
        "user interface": "IDS_INUSERINTERFACE",
        "unknown error": "IDS_OTHER_ERROR"
    };
    var kGoodStatus = "upgrade ok";

    var table = tool.table();
    var browse = tool.pathRow(table, "FilePath", "IDS_UPGRADE_FILE");
    var bar = CfgForm.make("div", { id: tool.id("bar"), "class": "cfg_progress_bar" });
    var progress = CfgForm.make("div", { id: tool.id("progress"), "class": "cfg_progress" });
    progress.appendChild(bar);
    var percent = CfgForm.make("span", { id: tool.id("percent"), "class": "cfg_progress_text" }, "");
    tool.row(table, "IDS_UPGRADE_PROGRESS", [progress, percent]);
    var start = tool.button("start", "IDS_UPGRADE_START");
    tool.buttons([start]);
    var status = tool.note("status");
    tool.note("hint", "IDS_UPGRADE_HINT");

    function showPercent(value) {
        var p = Math.max(0, Math.min(100, Math.round(Number(value) || 0)));
        bar.style.width = p + "%";
        percent.textContent = p + "%";
    }
    showPercent(0);

    function running(on) {
        start.disabled = on;
        browse.disabled = on;
    }

    tool.onAnswer(kAnswer, function (subType, data) {
        if (!data || typeof data !== "object")
            return;
        if (subType === kPickFirmware) {
            if (Number(data.Code) === 0 && typeof data.Data === "string" && data.Data !== "")
                tool.el("FilePath").value = data.Data;
            return;
        }
        if (subType !== kStart)
            return;
        var code = Number(data.Code);
        if (code === kStarted) {
            // The client refused the start (no file it gave, no device): nothing runs.
            if (data.status !== "do in callback") {
                running(false);
                tool.popup("IDS_UPGRADE_NOT_STARTED", false, "IDS_SYS_UPDATE");
            }
            return;
        }
        if (code !== 0 || typeof data.status !== "string")
            return;
        if (data.status === "percent") {
            showPercent(data.percent);
            status.textContent = CfgForm.text("IDS_IPC_UPDATE");
            return;
        }
        if (data.status === "write flash progress") {
            status.textContent = data.status;
            return;
        }
        running(false);
        var id = kStatusTexts[data.status];
        var shown = id ? CfgForm.text(id) : data.status;
        status.textContent = shown;
        if (data.status === kGoodStatus)
            showPercent(100);
        tool.popup(shown, data.status === kGoodStatus, "IDS_SYS_UPDATE");
    });

    browse.onclick = function () {
        tool.request(kFile, kPickFirmware, { FilePath: "" });
    };

    start.onclick = function () {
        if (!gDevice.hasSetRight(kRightMaintain)) {
            tool.popup("IDS_PLAYBACK_RIGHT1", false, "IDS_SYS_UPDATE");
            return;
        }
        var path = tool.el("FilePath").value;
        if (!path) {
            tool.popup("IDS_UPGRADE_NO_FILE", false, "IDS_SYS_UPDATE");
            return;
        }
        tool.confirm("IDS_UPGRADE_CONFIRM", function () {
            running(true);
            showPercent(0);
            status.textContent = CfgForm.text("IDS_IPC_UPDATE");
            tool.request(kFile, kStart, {
                FilePath: path,
                Channelmask: 0,
                Channelmask_EX: [],
                Filetype: gDevice.controlArrayBit(kSrp6Upgrade) ? kSrp6FileType : 0,
                time_sleep: gVar.logintype === kP2pLogin ? kP2pSleep : 0
            });
        });
    };
}());
