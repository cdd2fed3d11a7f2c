// The lens occlusion alarm of the selected channel and what it sets off. One row per alarm output the device
// has (the rows of outputs it lacks stay hidden); the channels it records go back as the device gave them.
(function () {
    "use strict";

    var kOutputs = 17;
    var fields = [
        { key: "ODSwitch", label: "IDS_LENS_ON", kind: "check" },
        { key: "Sensitivity", label: "IDS_LENS_SENSITIVITY", kind: "number", min: 0, max: 255 },
        { key: "RecordSwitch", label: "IDS_LENS_RECORD", kind: "check" },
        { key: "RecordDelayTime", label: "IDS_LENS_RECORD_DELAY", kind: "number", min: 0, max: 255,
          unit: "IDS_SECONDS" },
        { key: "Alarmout", label: "IDS_LENS_ALARM_OUT", kind: "check" },
        { key: "LatchTime", label: "IDS_LENS_LATCH", kind: "number", min: 0, max: 255, unit: "IDS_SECONDS" },
        { key: "BuzzerMooTime", label: "IDS_LENS_BUZZER", kind: "number", min: 0, max: 255, unit: "IDS_SECONDS" },
        { key: "ShowMessage", label: "IDS_LENS_MESSAGE", kind: "check" },
        { key: "FullScreen", label: "IDS_LENS_FULL_SCREEN", kind: "check" },
        { key: "EmailLink", label: "IDS_LENS_EMAIL", kind: "check" },
        { key: "FtpLink", label: "IDS_LENS_FTP_PICTURE", kind: "check" },
        { key: "FtpVideoLink", label: "IDS_LENS_FTP_VIDEO", kind: "check" },
        { key: "CloudPicUpload", label: "IDS_LENS_CLOUD_PICTURE", kind: "check" },
        { key: "CloudVideoUpload", label: "IDS_LENS_CLOUD_VIDEO", kind: "check" }
    ];
    for (var n = 0; n < kOutputs; ++n)
        fields.push({ key: "AlarmOutManager." + n, label: "IDS_LENS_OUTPUT", kind: "check", suffix: String(n + 1) });

    CfgForm.fields({ prefix: "LensShade", pageId: "Alarm_ODSwitch", page: 592, title: "IDS_CFGPAGE_ALARM_ODSWITCH",
                     fields: fields });
}());
