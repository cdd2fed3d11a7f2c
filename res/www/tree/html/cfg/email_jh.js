// The mail part of the e-mail alarm settings: whether the device sends mails, how often and to whom, and
// the week schedule of the events that send them. The server and the sender account are on the e-mail page.
CfgForm.single({
    prefix: "EmailServer", pageId: "email_jh", page: 514, title: "IDS_CFGPAGE_EMAIL_JH",
    fields: [
        { key: "EmailSwitch", label: "IDS_EMAIL_ON", kind: "check" },
        { key: "intervaltime", label: "IDS_EMAIL_INTERVAL", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_EMAIL_INTERVAL_1"], [1, "IDS_EMAIL_INTERVAL_3"],
                                  [2, "IDS_EMAIL_INTERVAL_5"], [3, "IDS_EMAIL_INTERVAL_10"]]) },
        { key: "RecvEmail_0", label: "IDS_EMAIL_RECEIVER1", kind: "input", maxBytes: 35, tooLong: "IDS_TEXT_TOO_LONG" },
        { key: "RecvEmail_1", label: "IDS_EMAIL_RECEIVER2", kind: "input", maxBytes: 35, tooLong: "IDS_TEXT_TOO_LONG" },
        { key: "RecvEmail_2", label: "IDS_EMAIL_RECEIVER3", kind: "input", maxBytes: 35, tooLong: "IDS_TEXT_TOO_LONG" }
    ],
    // The general events are the device's, one schedule for every channel; the kinds the form does not
    // show go back as the device gave them.
    afterLoad: function () {
        CfgForm.week({ prefix: "EmailPlan", pageId: "email_jh", page: 578, title: "IDS_EMAIL_PLAN",
                       kinds: ["Motion", "Alarm", "Pir", "Intelli", "Event"], kindLabel: "IDS_EMAIL_PLAN_KIND",
                       kindTexts: { Motion: "IDS_RECKIND_Motion", Alarm: "IDS_RECKIND_Alarm", Pir: "IDS_RECKIND_Pir",
                                    Intelli: "IDS_RECKIND_Intelligent", Event: "IDS_EMAIL_PLAN_EVENT" },
                       deviceWide: ["Event"] });
    }
});
