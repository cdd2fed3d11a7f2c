// Sound detection of the selected channel: an alarm on a rise or a fall of the sound level, and what the
// alarm sets off. One row per alarm output the device has (the rows of outputs it lacks stay hidden).
(function () {
    "use strict";

    var kOutputs = 16;
    var fields = [
        { key: "AudioAlarmSwitch", label: "IDS_SOUND_ON", kind: "check" },
        { key: "AudioInputEnable", label: "IDS_SOUND_AUDIO_INPUT", kind: "check" },
        { key: "SoundIntensity", label: "IDS_SOUND_LEVEL", kind: "number", min: 0, max: 255 },
        { key: "RiseSwitch", label: "IDS_SOUND_RISE", kind: "check" },
        { key: "RiseSensitivity", label: "IDS_SOUND_RISE_SENSITIVITY", kind: "number", min: 0, max: 255 },
        { key: "DeclineSwitch", label: "IDS_SOUND_FALL", kind: "check" },
        { key: "DeclineSensitivity", label: "IDS_SOUND_FALL_SENSITIVITY", kind: "number", min: 0, max: 255 },
        { key: "RecordSwitch", label: "IDS_LENS_RECORD", kind: "check" },
        { key: "RecordDelayTime", label: "IDS_LENS_RECORD_DELAY", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_DURATION_30S"], [1, "IDS_DURATION_1MIN"], [2, "IDS_DURATION_2MIN"],
                                  [3, "IDS_DURATION_5MIN"]]) },
        { key: "AlarmOut", label: "IDS_LENS_ALARM_OUT", kind: "check" },
        { key: "AlarmOutTime", label: "IDS_LENS_LATCH", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_DURATION_10S"], [1, "IDS_DURATION_20S"], [2, "IDS_DURATION_40S"],
                                  [3, "IDS_DURATION_60S"]]) },
        { key: "BuzzerMooTime", label: "IDS_LENS_BUZZER", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_OFF"], [1, "IDS_DURATION_10S"], [2, "IDS_DURATION_20S"],
                                  [3, "IDS_DURATION_40S"], [4, "IDS_DURATION_60S"]]) },
        { key: "ShowMessage", label: "IDS_LENS_MESSAGE", kind: "check" },
        { key: "FullScreen", label: "IDS_LENS_FULL_SCREEN", kind: "check" },
        { key: "EmailLink", label: "IDS_LENS_EMAIL", kind: "check" },
        { key: "FtpUploadSwitch", label: "IDS_LENS_FTP_PICTURE", kind: "check" },
        { key: "FtpVideoLink", label: "IDS_LENS_FTP_VIDEO", kind: "check" },
        { key: "CloudPicUpload", label: "IDS_LENS_CLOUD_PICTURE", kind: "check" },
        { key: "CloudVideoUpload", label: "IDS_LENS_CLOUD_VIDEO", kind: "check" }
    ];
    for (var n = 0; n < kOutputs; ++n)
        fields.push({ key: "AlarmOutManager." + n, label: "IDS_LENS_OUTPUT", kind: "check", suffix: String(n + 1) });

    CfgForm.fields({ prefix: "SoundAlarm", pageId: "sound_detection", page: 861,
                     title: "IDS_CFGPAGE_SOUND_DETECTION", fields: fields });
}());
