// The recorder's local outputs: each output the device offers (its settings mask is not 0) shows its
// resolution and split mode among those its masks offer, its sequence time and its switches; the spot
// outputs follow when the device has them. The channel order of the outputs goes back as it came.
var kOutputs = 4;
var kSpots = 2;
function offered(k) {
    return function (obj) {
        return Array.isArray(obj.UseMask) && Number(obj.UseMask[k]) !== 0;
    };
}
function maskAt(key, k) {
    return function (obj) {
        return Array.isArray(obj[key]) ? obj[key][k] : 0;
    };
}
function spotShown(obj) {
    return Number(obj.IsSpot) === 1;
}
function outputRows() {
    var rows = [];
    for (var k = 0; k < kOutputs; ++k) {
        var n = String(k + 1);
        var on = offered(k);
        rows.push(
            { key: "resolution." + k, label: "IDS_VO_RESOLUTION", suffix: n, kind: "select", show: on,
              choices: CfgForm.bits(maskAt("ResolutionMask", k)) },
            { key: "SeqSplitMode." + k, label: "IDS_VO_SPLIT", suffix: n, kind: "select", show: on,
              choices: CfgForm.bits(maskAt("SplitModeMask", k)) },
            { key: "AutoSEQTime." + k, label: "IDS_VO_SEQ_TIME", suffix: n, kind: "number", min: 0, max: 4294967295,
              unit: "IDS_SECONDS", show: on },
            { key: "transparency." + k, label: "IDS_VO_TRANSPARENCY", suffix: n, kind: "number", min: 0, max: 255,
              show: on },
            { key: "IsStaticMode." + k, label: "IDS_VO_STATIC", suffix: n, kind: "check", show: on },
            { key: "IsEnFullScreen." + k, label: "IDS_VO_FULLSCREEN", suffix: n, kind: "check", show: on });
    }
    rows.push({ key: "HDMIOverscan", label: "IDS_VO_OVERSCAN", kind: "check" });
    for (var s = 0; s < kSpots; ++s)
        rows.push({ key: "SpotOutSplitModeMode." + s, label: "IDS_VO_SPOT_SPLIT", suffix: String(s + 1),
                    kind: "select", show: spotShown, choices: CfgForm.bits(maskAt("SpotOutSplitModeMask", s)) });
    return rows;
}
CfgForm.single({
    prefix: "VideoOut", pageId: "Video_output", page: 807, title: "IDS_CFGPAGE_VIDEO_OUTPUT",
    fields: outputRows()
});
