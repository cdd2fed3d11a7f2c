// The cameras' parameters behind a recorder: exported one file per chosen channel into a folder, or one
// file imported into the chosen channels. The client writes and reads the files; it says which channel it is
// on and, at the end, which channels succeeded and which failed.
(function () {
    var tool = CfgForm.tool("IpcParam", "IDS_CFGPAGE_IPC_PARAMETER_MANAGEMENT");
    if (!tool)
        return;
    var kFiles = 139, kExport = 140, kImport = 141, kFilesAnswer = 55;
    var kImportGood = 0;

    var chooser = tool.table();
    tool.row(chooser, "IDS_IPC_PARAM_CHANNELS", [tool.channelBoxes(CfgForm.make("div"))]);
    var transfer = tool.exportImport();
    var exportButton = transfer.exportButton, importButton = transfer.importButton;
    var progress = tool.note("progress");
    var success = tool.note("success");
    var failed = tool.note("failed");

    function names(list) {
        var out = [];
        for (var i = 0; i < list.length; ++i)
            out.push(CfgForm.channelName(list[i]));
        return out.join(", ");
    }

    function showResult(good, bad) {
        success.textContent = CfgForm.text("IDS_IPC_PARAM_SUCCESS") + " " + names(good);
        failed.textContent = CfgForm.text("IDS_IPC_PARAM_FAILED") + " " + names(bad);
    }

    function busy(on) {
        exportButton.disabled = on;
        importButton.disabled = on;
    }

    // The file of a channel: its number from 1, so a folder of several exports reads in channel order.
    function fileOf(ch) {
        return "IPCParam_CH" + (ch < 9 ? "0" : "") + (ch + 1) + ".dat";
    }


    var importing = [];
    tool.onAnswer(kFilesAnswer, function (subType, data) {
        if (!data || typeof data !== "object")
            return;
        if (subType === kExport) {
            if (Array.isArray(data.Exporting)) {
                progress.textContent = CfgForm.text("IDS_IPC_PARAM_EXPORTING") + " " + names(data.Exporting);
                return;
            }
            busy(false);
            progress.textContent = "";
            var good = Array.isArray(data.Success) ? data.Success : [];
            var bad = Array.isArray(data.Failed) ? data.Failed : [];
            showResult(good, bad);
            tool.popup(bad.length === 0 && good.length > 0 ? "IDS_EXPORT_SUCCESS" : "IDS_EXPORT_FAILED",
                       bad.length === 0 && good.length > 0);
        } else if (subType === kImport) {
            busy(false);
            progress.textContent = "";
            // One status per channel, in the order the channels were asked.
            var status = Array.isArray(data.Status) ? data.Status : [];
            var ok = [], ko = [];
            for (var i = 0; i < importing.length; ++i)
                (Number(status[i]) === kImportGood && status[i] !== null ? ok : ko).push(importing[i]);
            showResult(ok, ko);
            tool.popup(ko.length === 0 ? "IDS_IMPORT_SUCCESS" : "IDS_IMPORT_FAILED", ko.length === 0);
        }
    });

    function chosen() {
        var list = tool.checkedChannels();
        if (list.length === 0)
            tool.popup("IDS_IPC_PARAM_NO_CHANNEL", false);
        return list;
    }

    exportButton.onclick = function () {
        var list = chosen();
        if (list.length === 0)
            return;
        var folder = tool.el("exportPath").value;
        if (!folder) {
            tool.popup("IDS_EXPORT_NO_FOLDER", false);
            return;
        }
        var files = [];
        for (var i = 0; i < list.length; ++i)
            files.push(fileOf(list[i]));
        success.textContent = "";
        failed.textContent = "";
        busy(true);
        tool.request(kFiles, kExport, { data: { Channel: list, filePath: folder, fileName: files } });
    };

    importButton.onclick = function () {
        var list = chosen();
        if (list.length === 0)
            return;
        var path = tool.el("importPath").value;
        if (!path) {
            tool.popup("IDS_BACKUP_NO_FILE", false);
            return;
        }
        tool.confirm("IDS_IPC_PARAM_IMPORT_CONFIRM", function () {
            importing = list;
            success.textContent = "";
            failed.textContent = "";
            busy(true);
            tool.request(kFiles, kImport, { data: { filePath: path, fileName: CfgForm.baseName(path), ChArr: list } });
        });
    };
}());
