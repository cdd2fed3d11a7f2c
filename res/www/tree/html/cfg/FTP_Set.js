// FTP upload: the server, the account, TLS with the client's certificate and key, and what goes up. The
// passwords and the certificate and key show the device's mask: left as they are, the device keeps them.
(function () {
    // A device that keeps FTP as a JSON page (the load's probe found it) has a form this client lacks.
    if (typeof pageForm === "function" && pageForm("FTP_Set") === "json") {
        var root = document.getElementById("Ftp_form");
        if (root) {
            root.appendChild(CfgForm.labelled("div", { "class": "cfg_title" }, "IDS_CFGPAGE_FTP_SET"));
            root.appendChild(CfgForm.labelled("div", { id: "Ftp_json", "class": "cfg_note" }, "IDS_FTP_JSON_FORM"));
        }
        MasklayerHide();
        return;
    }
    var kTls = function (obj) { return Number(obj.EncMode) !== 0; };
    CfgForm.single({
        prefix: "Ftp", pageId: "FTP_Set", page: 549, title: "IDS_CFGPAGE_FTP_SET",
        fields: [
            { key: "UseFtp", label: "IDS_FTP_ON", kind: "check" },
            { key: "FtpIpAddr", label: "IDS_FTP_SERVER", kind: "input", maxBytes: 16, tooLong: "IDS_FTP_TOO_LONG" },
            { key: "FtpPort", label: "IDS_FTP_PORT", kind: "number", min: 1, max: 65535 },
            { key: "FtpLoginName", label: "IDS_FTP_USER", kind: "input", maxBytes: 64, tooLong: "IDS_FTP_TOO_LONG" },
            { key: "FtpLoginPwd", label: "IDS_FTP_PASSWORD", kind: "password", maxBytes: 64,
              tooLong: "IDS_FTP_TOO_LONG" },
            { key: "FilePath", label: "IDS_FTP_FOLDER", kind: "input", maxBytes: 96, tooLong: "IDS_FTP_TOO_LONG" },
            { key: "SendFileSize", label: "IDS_FTP_FILE_SIZE", kind: "number", min: 0, max: 4294967295 },
            { key: "VideoSwitch", label: "IDS_FTP_VIDEO", kind: "check" },
            { key: "EnNormalVideo", label: "IDS_FTP_NORMAL_VIDEO", kind: "check" },
            { key: "EncMode", label: "IDS_FTP_ENCRYPTION", kind: "select",
              choices: CfgForm.fixed([[0, "IDS_FTP_ENC_NONE"], [1, "IDS_FTP_ENC_EXPLICIT"],
                                      [2, "IDS_FTP_ENC_IMPLICIT"]]) },
            { key: "CertPem", label: "IDS_FTP_CERTIFICATE", kind: "pem", maxBytes: 4096,
              tooLong: "IDS_FTP_PEM_TOO_LONG", show: kTls },
            { key: "CertPwd", label: "IDS_FTP_CERT_PASSWORD", kind: "password", maxBytes: 64,
              tooLong: "IDS_FTP_TOO_LONG", show: kTls },
            { key: "PrivateKey", label: "IDS_FTP_KEY", kind: "pem", maxBytes: 4096,
              tooLong: "IDS_FTP_PEM_TOO_LONG", show: kTls },
            { key: "PrivateKeyPwd", label: "IDS_FTP_KEY_PASSWORD", kind: "password", maxBytes: 64,
              tooLong: "IDS_FTP_TOO_LONG", show: kTls }
        ]
    });
}());
