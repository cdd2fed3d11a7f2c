// Recording to a cloud drive per channel. The drive, its token and the device-wide switches are the same in
// every channel's object, so an edit of one goes into all of them and the save sends it whichever channel
// is shown. The token comes as a placeholder; a save changes it only when the operator types a new one.
CfgForm.fields({
    prefix: "CloRec", pageId: "DunmoClo_Sto", page: 805, title: "IDS_CFGPAGE_DUNMOCLO_STO",
    deviceWide: ["cloudEnable", "CloudType", "Dropboxtoken", "CloudOverwrite", "IntervalTime", "VideoType"],
    fields: [
        { key: "cloudEnable", label: "IDS_CLOUD_ENABLE", kind: "check" },
        { key: "CloudType", label: "IDS_CLOUD_TYPE", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_CLOUD_DROPBOX"], [1, "IDS_CLOUD_GDRIVE"]]) },
        { key: "Dropboxtoken", label: "IDS_CLOUD_TOKEN", kind: "input", secret: true, maxBytes: 128,
          tooLong: "IDS_TEXT_TOO_LONG" },
        { key: "CloudOverwrite", label: "IDS_CLOUD_OVERWRITE", kind: "check" },
        { key: "IntervalTime", label: "IDS_CLOUD_INTERVAL", kind: "number", min: 0, max: 255 },
        { key: "VideoType", label: "IDS_CLOUD_VIDEO_TYPE", kind: "number", min: 0, max: 255 },
        { key: "MaxChnRecNum", label: "IDS_CLOUD_MAX_CHANNELS", kind: "text" },
        { key: "DriveName", label: "IDS_CLOUD_DRIVE_NAME", kind: "input", maxBytes: 64, tooLong: "IDS_TEXT_TOO_LONG" },
        { key: "StreamType", label: "IDS_CLOUD_STREAM", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_MAIN_STREAM"], [1, "IDS_SUB_STREAM"]]) },
        { key: "RecordTime", label: "IDS_CLOUD_RECORD_TIME", kind: "number", min: 0, max: 255 },
        { key: "MotionRecordEnable", label: "IDS_CLOUD_REC_MOTION", kind: "check" },
        { key: "IoAlamRecordEnable", label: "IDS_CLOUD_REC_IO", kind: "check" },
        { key: "PirRecordEnable", label: "IDS_CLOUD_REC_PIR", kind: "check" },
        { key: "IntelRecordEnable", label: "IDS_CLOUD_REC_INTEL", kind: "check" }
    ]
});
