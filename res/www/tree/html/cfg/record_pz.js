// Record settings of the selected channel and the device-wide record mode, pack and pre-record times.
// The device takes its device-wide values from the entry that entry 0's "curCh" names.
var deviceWide = ["RecordMode", "PackTime", "PreRecordTime", "RedundanceRec"];
CfgForm.fields({
    prefix: "RecConfig", pageId: "record_pz", page: 519, title: "IDS_REC_CONFIG",
    deviceWide: deviceWide,
    fields: [
        { key: "ChnCloseOrOpen", label: "IDS_REC_ON", kind: "check" },
        { key: "RecordStreamMode", label: "IDS_REC_STREAM", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_STREAM_MAIN"], [1, "IDS_STREAM_SUB"]]) },
        { key: "ResolutionIndex", label: "IDS_ENC_RESOLUTION", kind: "select", choices: CfgForm.resolutions },
        { key: "RecordAudioEnable", label: "IDS_REC_AUDIO", kind: "check" },
        { key: "PreRecSwitch", label: "IDS_REC_PRE", kind: "check" },
        { key: "OffLineRecSwitch", label: "IDS_REC_OFFLINE", kind: "check" },
        { key: "RecordMode", label: "IDS_REC_MODE", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_REC_MODE_AUTO"], [1, "IDS_REC_MODE_MANUAL"], [2, "IDS_REC_MODE_OFF"]]) },
        { key: "PackTime", label: "IDS_REC_PACK", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_MIN_15"], [1, "IDS_MIN_30"], [2, "IDS_MIN_45"], [3, "IDS_MIN_60"]]) },
        { key: "PreRecordTime", label: "IDS_REC_PRE_TIME", kind: "number", min: 0, max: 255, unit: "IDS_SECONDS" },
        { key: "RedundanceRec", label: "IDS_REC_REDUNDANT", kind: "check" }
    ],
    beforeSave: function (data, current) {
        if (data.length > 0)
            data[0].curCh = current;
    }
});
