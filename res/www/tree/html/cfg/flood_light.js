// The deterrence light and siren of the selected channel, and the area that sets them off, drawn over the
// live picture: a cell grid, or up to four rectangles when the device keeps its area that way.
(function () {
    "use strict";

    var kRects = 4;
    var alarmOutTimes = CfgForm.fixed([[0, "IDS_DURATION_10S"], [1, "IDS_DURATION_20S"], [2, "IDS_DURATION_40S"],
                                       [3, "IDS_DURATION_60S"]]);
    var recordTimes = CfgForm.fixed([[0, "IDS_DURATION_30S"], [1, "IDS_DURATION_1MIN"], [2, "IDS_DURATION_2MIN"],
                                     [3, "IDS_DURATION_5MIN"]]);

    function strobe(obj) {
        return Number(obj.FloodLightMode) === 1;
    }
    function siren(obj) {
        return Number(obj.SirenSwitch) !== 0;
    }
    // Grid rows of 200 to 202 say the device holds the area as rectangles.
    function rectangles(obj) {
        var rows = Number(obj.MbRow);
        return rows >= 200 && rows <= 202;
    }

    CfgForm.fields({
        prefix: "FloodLight", pageId: "flood_light", page: 838, title: "IDS_CFGPAGE_FLOOD_LIGHT", live: true,
        fields: [
            { key: "FloodLightSwitch", label: "IDS_FLOOD_ON", kind: "check" },
            { key: "FloodLightMode", label: "IDS_FLOOD_MODE", kind: "select",
              choices: CfgForm.fixed([[0, "IDS_FLOOD_WARNING_LIGHT"], [1, "IDS_FLOOD_STROBE"]]) },
            { key: "StrobeFrequency", label: "IDS_FLOOD_STROBE_FREQUENCY", kind: "select", show: strobe,
              choices: CfgForm.fixed([[0, "IDS_FLOOD_LOW"], [1, "IDS_FLOOD_MIDDLE"], [2, "IDS_FLOOD_HIGH"]]) },
            { key: "FloodLightValue", label: "IDS_FLOOD_BRIGHTNESS", kind: "number", min: 0, max: 255 },
            { key: "BrightTime", label: "IDS_FLOOD_LIGHT_TIME", kind: "number", min: 5, max: 180,
              unit: "IDS_SECONDS" },
            { key: "ColorImageCtrl", label: "IDS_FLOOD_COLOUR", kind: "check" },
            { key: "Sensitivity", label: "IDS_FLOOD_SENSITIVITY_DAY", kind: "number", min: 0, max: 255 },
            { key: "SensitivityExNight", label: "IDS_FLOOD_SENSITIVITY_NIGHT", kind: "number", min: 0, max: 255 },
            { key: "SirenSwitch", label: "IDS_FLOOD_SIREN", kind: "check" },
            { key: "SirenValue", label: "IDS_FLOOD_SIREN_VOLUME", kind: "number", min: 0, max: 255, show: siren },
            { key: "SirenTime", label: "IDS_FLOOD_SIREN_TIME", kind: "number", min: 5, max: 180,
              unit: "IDS_SECONDS", show: siren },
            { key: "loudAlarmLink", label: "IDS_FLOOD_LOUDSPEAKER", kind: "check" },
            { key: "RecordSwitch", label: "IDS_LENS_RECORD", kind: "check" },
            { key: "RecordDelayTime", label: "IDS_LENS_RECORD_DELAY", kind: "select", choices: recordTimes },
            { key: "AlarmOut", label: "IDS_LENS_ALARM_OUT", kind: "check" },
            { key: "AlarmOutTime", label: "IDS_LENS_LATCH", kind: "select", choices: alarmOutTimes },
            { key: "EmailLink", label: "IDS_LENS_EMAIL", kind: "check" }
        ],
        overlay: {
            type: 20,
            toOverlay: function (obj) {
                if (!rectangles(obj))
                    return { rows: Number(obj.MbRow) || 0, cols: Number(obj.MbCol) || 0,
                             cells: Array.isArray(obj.BlockRegion) ? obj.BlockRegion : [] };
                var view = obj.RectRegion || {};
                var areas = [];
                for (var k = 0; k < kRects; ++k) {
                    var r = view.Rect && view.Rect[k];
                    if (view.MotionNum && Number(view.MotionNum[k]) !== 0 && r)
                        areas.push({ x: Number(r.x) || 0, y: Number(r.y) || 0, w: Number(r.w) || 0, h: Number(r.h) || 0 });
                }
                return { max: kRects, areas: areas };
            },
            // The rectangles drawn take the first places; the places past them are switched off.
            fromOverlay: function (obj, data) {
                if (!rectangles(obj)) {
                    if (Array.isArray(data.cells))
                        obj.BlockRegion = data.cells.slice(0, 200);
                    return;
                }
                if (!Array.isArray(data.areas))
                    return;
                var view = obj.RectRegion || (obj.RectRegion = {});
                view.MotionNum = Array.isArray(view.MotionNum) ? view.MotionNum : [0, 0, 0, 0];
                view.Rect = Array.isArray(view.Rect) ? view.Rect : [];
                for (var k = 0; k < kRects; ++k) {
                    var a = data.areas[k];
                    view.MotionNum[k] = a ? 1 : 0;
                    if (a)
                        view.Rect[k] = { x: a.x, y: a.y, w: a.w, h: a.h };
                }
            }
        }
    });
}());
