// The mail account cloud storage reports through. The password comes as a placeholder; a save changes it
// only when the operator types a new one.
CfgForm.single({
    prefix: "CloStoEm", pageId: "NormalClo_StoEm", page: 564, title: "IDS_CFGPAGE_NORMALCLO_STOEM",
    fields: [
        { key: "EmailSwitch", label: "IDS_CLOUD_MAIL_ON", kind: "check" },
        { key: "SMTP", label: "IDS_CLOUD_SMTP", kind: "input", maxBytes: 36, tooLong: "IDS_TEXT_TOO_LONG" },
        { key: "Port", label: "IDS_CLOUD_PORT", kind: "number", min: 1, max: 65535 },
        { key: "SSLSwitch", label: "IDS_CLOUD_SSL", kind: "check" },
        { key: "SendEmail", label: "IDS_CLOUD_SENDER", kind: "input", maxBytes: 36, tooLong: "IDS_TEXT_TOO_LONG" },
        { key: "SendEmailPW", label: "IDS_CLOUD_SENDER_PW", kind: "input", secret: true, maxBytes: 36,
          tooLong: "IDS_TEXT_TOO_LONG" },
        { key: "RecvEmail", label: "IDS_CLOUD_RECEIVER", kind: "input", maxBytes: 36, tooLong: "IDS_TEXT_TOO_LONG" }
    ]
});
