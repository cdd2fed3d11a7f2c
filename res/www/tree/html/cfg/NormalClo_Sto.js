// Upload to a cloud drive: the account's keys and secrets, where files go, which channels and when. The
// keys and secrets come as placeholders; a save changes them only when the operator types new ones. The
// mail account that goes with it has a page of its own, opened from here.
(function () {
    "use strict";

    var form = CfgForm.single({
        prefix: "CloSto", pageId: "NormalClo_Sto", page: 563, title: "IDS_CFGPAGE_NORMALCLO_STO",
        fields: [
            { key: "Enable", label: "IDS_CLOUD_ENABLE", kind: "check" },
            { key: "CloudType", label: "IDS_CLOUD_TYPE", kind: "select",
              choices: CfgForm.fixed([[0, "IDS_CLOUD_DROPBOX"], [1, "IDS_CLOUD_GDRIVE"]]) },
            { key: "key_0", label: "IDS_CLOUD_KEY_0", kind: "input", secret: true, maxBytes: 64,
              tooLong: "IDS_TEXT_TOO_LONG" },
            { key: "key_1", label: "IDS_CLOUD_KEY_1", kind: "input", secret: true, maxBytes: 64,
              tooLong: "IDS_TEXT_TOO_LONG" },
            { key: "secret_0", label: "IDS_CLOUD_SECRET_0", kind: "input", secret: true, maxBytes: 64,
              tooLong: "IDS_TEXT_TOO_LONG" },
            { key: "secret_1", label: "IDS_CLOUD_SECRET_1", kind: "input", secret: true, maxBytes: 64,
              tooLong: "IDS_TEXT_TOO_LONG" },
            { key: "DriveName", label: "IDS_CLOUD_DRIVE_NAME", kind: "input", maxBytes: 32,
              tooLong: "IDS_TEXT_TOO_LONG" },
            { key: "FTPPATH", label: "IDS_CLOUD_PATH", kind: "input", maxBytes: 36, tooLong: "IDS_TEXT_TOO_LONG" },
            { key: "Channel", label: "IDS_CLOUD_CHANNEL_MASK", kind: "number", min: 0, max: 4294967295 },
            { key: "TimeTrigger", label: "IDS_CLOUD_INTERVAL", kind: "number", min: 0, max: 255 },
            { key: "MotionEnable", label: "IDS_CLOUD_ON_MOTION", kind: "check" }
        ]
    });
    if (!form)
        return;
    var mail = CfgForm.make("input", { id: "CloSto_mail", type: "button", "class": "cfg_action",
                                       "data-lg": "IDS_CFGPAGE_NORMALCLO_STOEM" });
    mail.value = CfgForm.text("IDS_CFGPAGE_NORMALCLO_STOEM");
    mail.onclick = function () {
        LoadChildConfigPage("NormalClo_StoEm");
    };
    var buttons = form.el("form").querySelector(".cfg_buttons");
    if (buttons)
        buttons.appendChild(mail);
}());
