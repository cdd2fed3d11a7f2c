// Export of the device's whole configuration into a file, and import of such a file back. The client asks
// where the export goes (starting in the folder picked here) and keeps the paths picked here itself.
(function () {
    var tool = CfgForm.tool("SysBackup", "IDS_CFGPAGE_SYSWH_CD");
    if (!tool)
        return;
    var kBackupPage = 161121;
    var title = CfgForm.text("IDS_CFGPAGE_SYSWH_CD");

    var transfer = tool.exportImport();
    var exportButton = transfer.exportButton, importButton = transfer.importButton;
    tool.note("hint", "IDS_BACKUP_HINT");


    // The read's "suc" is the export's success; its texts come with the answer.
    exportButton.onclick = function () {
        RfParamCall(function () {
        }, title, kBackupPage, 900, "Get", { filePath: tool.el("exportPath").value, fileName: "" });
    };

    importButton.onclick = function () {
        var path = tool.el("importPath").value;
        if (!path) {
            tool.popup("IDS_BACKUP_NO_FILE", false);
            return;
        }
        tool.confirm("IDS_BACKUP_IMPORT_CONFIRM", function () {
            RfParamCall(function () {
            }, title, kBackupPage, 2000, "Set", { filePath: path, fileName: CfgForm.baseName(path) });
        });
    };
}());
