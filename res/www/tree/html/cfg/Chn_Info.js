// Every channel at a glance; read only. A channel the device does not have answers its position alone.
var kChnStates = { "-1": "IDS_CHN_STATE_NONE", 0: "IDS_CHN_STATE_NOCONNECT", 1: "IDS_CHN_STATE_AUTH",
    2: "IDS_CHN_STATE_ONLINE", 3: "IDS_CHN_STATE_CONNECTING", 4: "IDS_CHN_STATE_LIMITED",
    5: "IDS_CHN_STATE_VLOSS", 6: "IDS_CHN_STATE_ASLEEP" };
var kOnOff = { 0: "IDS_OFF", 1: "IDS_ON" };
// A stream the channel lacks comes as 0, not as its summary.
function streamText(key) {
    return function (obj) {
        return typeof obj[key] === "string" ? obj[key] : CfgForm.text("IDS_CHN_NO_STREAM");
    };
}
CfgForm.status({
    prefix: "ChnInfo", pageId: "Chn_Info", page: 701, title: "IDS_CFGPAGE_CHN_INFO",
    present: function (obj) { return obj.ChnNo !== undefined; },
    columns: [
        { key: "ChnAlias", label: "IDS_OSD_NAME",
          format: function (obj) { return Number(obj.NewChnAliasFlag) === 1 ? obj.ExtendChnAliasMask : obj.ChnAlias; } },
        { key: "ChnStatus", label: "IDS_CHN_STATE", names: kChnStates },
        { key: "Mainstream", label: "IDS_STREAM_MAIN", format: streamText("Mainstream") },
        { key: "Substream", label: "IDS_STREAM_SUB", format: streamText("Substream") },
        { key: "Mobilestream", label: "IDS_STREAM_MOBILE", format: streamText("Mobilestream") },
        { key: "MotionDetection", label: "IDS_CHN_MOTION", names: kOnOff },
        { key: "PrivacyZone", label: "IDS_CHN_PRIVACY", names: kOnOff }
    ]
});
