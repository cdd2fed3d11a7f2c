// Each alarm input's contact type and what its alarm sets off. One row per alarm output the device answers
// (a single output has none: "Alarm output" drives it); the recorded channels are a bit mask, shown as one
// box per channel the device has and folded back into the mask on each change.
(function () {
    "use strict";

    var kOutputs = 16;
    var kMaskChannels = 32;
    var recordBoxes = CfgForm.maskBoxes("RecordChannel", "RecordBox");

    var seconds = CfgForm.fixed([[0, "IDS_AIO_10S"], [1, "IDS_AIO_20S"], [2, "IDS_AIO_40S"], [3, "IDS_AIO_60S"]]);
    var fields = [
        { key: "IoAlarmSet", label: "IDS_AIO_TYPE", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_AIO_OPEN"], [1, "IDS_AIO_CLOSED"], [2, "IDS_AIO_OFF"]]) },
        { key: "AlarmOut", label: "IDS_LENS_ALARM_OUT", kind: "check" },
        { key: "AlarmOutTime", label: "IDS_AIO_OUT_TIME", kind: "select", choices: seconds },
        { key: "BuzzerMooTime", label: "IDS_LENS_BUZZER", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_AIO_OFF"], [1, "IDS_AIO_10S"], [2, "IDS_AIO_20S"], [3, "IDS_AIO_40S"],
                                  [4, "IDS_AIO_60S"]]) },
        { key: "Record", label: "IDS_LENS_RECORD", kind: "check" },
        { key: "RecordDelayTime", label: "IDS_LENS_RECORD_DELAY", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_AIO_30S"], [1, "IDS_AIO_1MIN"], [2, "IDS_AIO_2MIN"], [3, "IDS_AIO_5MIN"]]) },
        { key: "ShowMessage", label: "IDS_LENS_MESSAGE", kind: "check" },
        { key: "FullScreen", label: "IDS_LENS_FULL_SCREEN", kind: "check" },
        { key: "SendEmail", label: "IDS_LENS_EMAIL", kind: "check" },
        { key: "FtpLink", label: "IDS_LENS_FTP_PICTURE", kind: "check" },
        { key: "FtpVideoLink", label: "IDS_LENS_FTP_VIDEO", kind: "check" },
        { key: "CloudPicUpload", label: "IDS_LENS_CLOUD_PICTURE", kind: "check" },
        { key: "CloudVideoUpload", label: "IDS_LENS_CLOUD_VIDEO", kind: "check" },
        { key: "PushSwitch", label: "IDS_AIO_PUSH", kind: "check" }
    ];
    for (var n = 0; n < kOutputs; ++n)
        fields.push({ key: "AlarmOutManager." + n, label: "IDS_LENS_OUTPUT", kind: "check", suffix: String(n + 1) });
    for (var ch = 0; ch < kMaskChannels; ++ch)
        fields.push({ key: "RecordBox." + ch, label: "IDS_AIO_RECORD_CHANNEL", kind: "check", suffix: String(ch + 1),
                      then: recordBoxes.fold });

    CfgForm.fields({ prefix: "AlarmIO", pageId: "alarm_io", page: 518, title: "IDS_CFGPAGE_ALARM_IO",
                     entryLabel: "IDS_AIO_INPUT", fields: fields,
                     beforeRender: recordBoxes.unfold,
                     beforeSave: function (data) {
                         for (var i = 0; i < data.length; ++i)
                             if (data[i] && typeof data[i] === "object")
                                 delete data[i].RecordBox;
                     } });
}());
