// The device's exception alarms: pick the exception, switch its alarm and choose what it sets off. Output
// rows show only for a device of two outputs or more (one output is "AlarmOut" itself); the channel masks
// go back as the device gave them.
(function () {
    "use strict";

    var kOutputs = 16;
    var fields = [
        { key: "Enable", label: "IDS_YC_ON", kind: "check" },
        { key: "BuzzerMooTime", label: "IDS_YC_BUZZER", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_OFF"], [1, "IDS_YC_10S"], [2, "IDS_YC_20S"], [3, "IDS_YC_40S"],
                                  [4, "IDS_YC_60S"]]) },
        { key: "ShowMessage", label: "IDS_YC_MESSAGE", kind: "check" },
        { key: "SendEmail", label: "IDS_YC_EMAIL", kind: "check" },
        { key: "AlarmOut", label: "IDS_YC_ALARM_OUT", kind: "check" },
        { key: "AlarmOutTime", label: "IDS_YC_LATCH", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_YC_10S"], [1, "IDS_YC_20S"], [2, "IDS_YC_40S"], [3, "IDS_YC_60S"]]) }
    ];
    for (var n = 0; n < kOutputs; ++n)
        fields.push({ key: "AlarmOutManager." + n + ".item", label: "IDS_YC_OUTPUT", kind: "check",
                      suffix: String(n + 1) });

    CfgForm.fields({ prefix: "Exception", pageId: "alarm_yc", page: 517, title: "IDS_CFGPAGE_ALARM_YC",
                     entryLabel: "IDS_YC_KIND",
                     entryNames: ["IDS_YC_KIND_DISK_FULL", "IDS_YC_KIND_DISK_ERROR", "IDS_YC_KIND_VIDEO_LOSS",
                                  "IDS_YC_KIND_HOUSING", "IDS_YC_KIND_OTHER_1", "IDS_YC_KIND_OTHER_2"],
                     fields: fields });
}());
