// HTTPS of the device: on or off, its port, which certificate it serves; and a CA certificate or private
// key installed from a file the operator picks through the client (the page only shows the path).
(function () {
    // The file part first: a tool page hides the load's mask at once, and the settings' read shows its own.
    certificateFile();
    CfgForm.single({
        prefix: "Https", pageId: "HTTPS", page: 822, title: "IDS_CFGPAGE_HTTPS",
        fields: [
            { key: "HttpsSwitch", label: "IDS_HTTPS_ON", kind: "check" },
            { key: "HttpsPort", label: "IDS_HTTPS_PORT", kind: "number", min: 1, max: 65535 },
            { key: "HttpsType", label: "IDS_HTTPS_CERT_TYPE", kind: "select",
              choices: CfgForm.fixed([[0, "IDS_HTTPS_CERT_DEVICE"], [1, "IDS_HTTPS_CERT_INSTALLED"]]) }
        ]
    });

    function certificateFile() {
        var tool = CfgForm.tool("HttpsCert", "IDS_HTTPS_CERT_FILE");
        if (!tool)
            return;
        var kFile = 36, kPickFile = 37, kAnswer = 6;
        var kCertificatePage = 823;
        var kFilter = "*.pem *.crt *.cer *.key";
        var table = tool.table();
        var kind = CfgForm.make("select", { id: tool.id("CerType") });
        kind.appendChild(CfgForm.labelled("option", { value: "3" }, "IDS_HTTPS_CA_CERT"));
        kind.appendChild(CfgForm.labelled("option", { value: "4" }, "IDS_HTTPS_PRIVATE_KEY"));
        tool.row(table, "IDS_HTTPS_FILE_KIND", [kind]);
        var browse = tool.pathRow(table, "filePath", "IDS_HTTPS_FILE");
        var install = tool.button("install", "IDS_HTTPS_INSTALL");
        var remove = tool.button("remove", "IDS_HTTPS_REMOVE");
        tool.buttons([install, remove]);

        tool.onAnswer(kAnswer, function (subType, data) {
            if (subType === kPickFile && data && Number(data.Code) === 0 && typeof data.Data === "string" &&
                data.Data !== "")
                tool.el("filePath").value = data.Data;
        });
        browse.onclick = function () {
            tool.request(kFile, kPickFile, { FilePath: kFilter });
        };

        function send(installing) {
            RfParamCall(function () {
            }, CfgForm.text("IDS_HTTPS_CERT_FILE"), kCertificatePage, 2000, "Set",
                        { CerType: Number(kind.value), bInstall: installing, filePath: tool.el("filePath").value });
        }
        install.onclick = function () {
            if (tool.el("filePath").value === "") {
                tool.popup("IDS_HTTPS_NO_FILE", false);
                return;
            }
            send(true);
        };
        remove.onclick = function () {
            tool.confirm("IDS_HTTPS_REMOVE_CONFIRM", function () {
                send(false);
            });
        };
    }
}());
