// Picture capture of the selected channel: timed and alarm capture, the stream and resolution pictures come
// from, quality and file naming. The resolutions offered are the device's, per stream.
(function () {
    "use strict";

    // The resolutions of the chosen stream the channel offers (three records, zeros for none).
    function offered(obj) {
        var stream = Number(obj.StreamType) === 1 ? "Sub" : "Main";
        var widths = obj[stream + "ResolutionWidth"], heights = obj[stream + "ResolutionHeight"];
        var out = [];
        for (var k = 0; Array.isArray(widths) && Array.isArray(heights) && k < widths.length; ++k) {
            if (widths[k] > 0 && heights[k] > 0)
                out.push({ value: k, label: widths[k] + " x " + heights[k] });
        }
        return out;
    }

    CfgForm.fields({
        prefix: "CaptureSet", pageId: "Capture_Set", page: 598, title: "IDS_CFGPAGE_CAPTURE_SET",
        fields: [
            { key: "ChnEnable", label: "IDS_CAP_TIMED_ON", kind: "check" },
            { key: "NormalCapInterv", label: "IDS_CAP_TIMED_INTERVAL", kind: "number", min: 0, max: 255,
              unit: "IDS_SECONDS" },
            { key: "AlarmCapInterv", label: "IDS_CAP_ALARM_INTERVAL", kind: "number", min: 0, max: 255,
              unit: "IDS_SECONDS" },
            { key: "ManualEnable", label: "IDS_CAP_MANUAL_ON", kind: "check" },
            { key: "StreamType", label: "IDS_CAP_STREAM", kind: "select",
              choices: CfgForm.fixed([[0, "IDS_CAP_MAIN_STREAM"], [1, "IDS_CAP_SUB_STREAM"]]),
              show: function (obj) { return Number(obj.HideStreamType) !== 1; } },
            { key: "AlarmCapEncIndex", label: "IDS_ENC_RESOLUTION", kind: "select", choices: offered },
            { key: "AlarmCapQuality", label: "IDS_ENC_QUALITY", kind: "select",
              choices: CfgForm.fixed([[0, "IDS_IMG_LOW"], [1, "IDS_IMG_MIDDLE"], [2, "IDS_IMG_HIGH"]]) },
            { key: "FileName", label: "IDS_CAP_FILE_NAME", kind: "input", maxBytes: 64,
              tooLong: "IDS_TEXT_TOO_LONG" },
            { key: "FileMode", label: "IDS_CAP_FILE_MODE", kind: "number", min: 0, max: 255 },
            { key: "PhotoSize", label: "IDS_CAP_PHOTO_SIZE", kind: "number", min: 0, max: 255 }
        ]
    });
}());
