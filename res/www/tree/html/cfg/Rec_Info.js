// What each channel records now; read only. A channel the device does not have answers its position alone.
var onOff = { 0: "IDS_OFF", 1: "IDS_ON" };
CfgForm.status({
    prefix: "RecInfo", pageId: "Rec_Info", page: 702, title: "IDS_REC_INFO",
    present: function (obj) { return obj.ChnNo !== undefined; },
    columns: [
        { key: "RecStatus", label: "IDS_REC_STATE", names: { 0: "IDS_REC_STATE_OFF", 1: "IDS_REC_STATE_ON" } },
        { key: "RecType", label: "IDS_REC_TYPE",
          names: { 0: "IDS_RECKIND_Normal", 1: "IDS_RECKIND_Motion", 2: "IDS_RECKIND_Alarm" } },
        { key: "RecStreamMode", label: "IDS_REC_STREAM", names: { 0: "IDS_STREAM_MAIN", 1: "IDS_STREAM_SUB" } },
        { key: "Resolution", label: "IDS_ENC_RESOLUTION" },
        { key: "Fps", label: "IDS_ENC_FPS" },
        { key: "Bitrate", label: "IDS_ENC_BITRATE" },
        { key: "RecordSwitch", label: "IDS_REC_SWITCH", names: onOff }
    ]
});
