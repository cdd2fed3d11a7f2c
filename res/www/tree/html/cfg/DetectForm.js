// The detection forms (motion, PIR): switch, sensitivity, what an alarm sets off, and the watched area drawn
// over the channel's picture. The area is a grid of cells unless the device keeps it as up to four rectangles
// (grid rows 200 to 202); only the view the device uses is edited, the other goes back as it came.
var DetectForm = (function () {
    "use strict";

    var kOutputs = 16;
    var kRects = 4;

    function rectView(obj) {
        var rows = Number(obj.MbRow);
        return rows >= 200 && rows <= 202;
    }

    // Code 0 is the highest level, shown as 8; code 7 the lowest, shown as 1.
    function sensitivities() {
        var out = [];
        for (var code = 7; code >= 0; --code)
            out.push({ value: code, label: String(8 - code) });
        return out;
    }

    function fields(spec) {
        var rows = [
            { key: "ChnSwitch", label: "IDS_DETECT_ON", kind: "select",
              choices: CfgForm.fixed(spec.line ? [[0, "IDS_OFF"], [1, "IDS_DETECT_PIR"]]
                                               : [[0, "IDS_OFF"], [1, "IDS_DETECT_MOTION"],
                                                  [2, "IDS_DETECT_PIR_MOTION"]]) },
            { key: "Sensitivity", label: "IDS_LENS_SENSITIVITY", kind: "select", choices: sensitivities },
            { key: "Record", label: "IDS_LENS_RECORD", kind: "check" },
            { key: "RecordDelayTime", label: "IDS_LENS_RECORD_DELAY", kind: "number", min: 0, max: 255 },
            { key: "AlarmOut", label: "IDS_LENS_ALARM_OUT", kind: "check" },
            { key: "AlarmOutTime", label: "IDS_LENS_LATCH", kind: "number", min: 0, max: 255 },
            { key: "BuzzerMooTime", label: "IDS_LENS_BUZZER", kind: "number", min: 0, max: 255 },
            { key: "ShowMessage", label: "IDS_LENS_MESSAGE", kind: "check" },
            { key: "FullScreen", label: "IDS_LENS_FULL_SCREEN", kind: "check" },
            { key: "SendEmail", label: "IDS_LENS_EMAIL", kind: "check" },
            { key: "FtpLink", label: "IDS_LENS_FTP_PICTURE", kind: "check" },
            { key: "FtpVideoLink", label: "IDS_LENS_FTP_VIDEO", kind: "check" },
            { key: "CloudPicUpload", label: "IDS_LENS_CLOUD_PICTURE", kind: "check" },
            { key: "CloudVideoUpload", label: "IDS_LENS_CLOUD_VIDEO", kind: "check" },
            { key: "LightLinkage", label: "IDS_DETECT_LIGHT", kind: "check" },
            { key: "LoudSpeaker", label: "IDS_DETECT_SPEAKER", kind: "check" }
        ];
        // Rows of outputs the device lacks stay hidden: the answer carries as many as it has.
        for (var n = 0; n < kOutputs; ++n)
            rows.push({ key: "AlarmOutManager." + n, label: "IDS_LENS_OUTPUT", kind: "check", suffix: String(n + 1) });
        return rows;
    }

    function rectsOf(obj) {
        var view = obj.RectRegion && typeof obj.RectRegion === "object" ? obj.RectRegion : null;
        return view && Array.isArray(view.Rect) && Array.isArray(view.MotionNum) ? view : null;
    }

    // Rectangles in use go to the overlay; form.detectSlots maps its areas back to the device's four.
    function toOverlay(spec) {
        return function (obj, form) {
            var data;
            if (rectView(obj)) {
                var view = rectsOf(obj);
                var areas = [];
                form.detectSlots = [];
                for (var k = 0; view && k < kRects; ++k) {
                    var r = view.Rect[k];
                    if (r && Number(view.MotionNum[k]) !== 0) {
                        form.detectSlots.push(k);
                        areas.push({ x: Number(r.x) || 0, y: Number(r.y) || 0, w: Number(r.w) || 0,
                                     h: Number(r.h) || 0 });
                    }
                }
                data = { max: view ? kRects : 0, areas: areas };
            } else {
                data = { rows: Number(obj.MbRow) || 0, cols: Number(obj.MbCol) || 0,
                         cells: Array.isArray(obj.BlockRegion) ? obj.BlockRegion.slice() : [] };
            }
            if (spec.line && Array.isArray(obj.DetectArea))
                data.line = obj.DetectArea;
            return data;
        };
    }

    function fromOverlay(obj, data, form) {
        if (!rectView(obj)) {
            if (Array.isArray(data.cells) && Array.isArray(obj.BlockRegion)) {
                for (var i = 0; i < obj.BlockRegion.length && i < data.cells.length; ++i)
                    obj.BlockRegion[i] = Number(data.cells[i]) & 255;
            }
            return;
        }
        var view = rectsOf(obj);
        if (!view || !Array.isArray(data.areas))
            return;
        var slots = (form.detectSlots || []).slice();
        for (var a = 0; a < data.areas.length; ++a) {
            if (a >= slots.length) {
                var free = -1;
                for (var k = 0; k < kRects && free < 0; ++k) {
                    if (slots.indexOf(k) < 0 && Number(view.MotionNum[k]) === 0)
                        free = k;
                }
                if (free < 0)
                    break;
                slots.push(free);
            }
            var r = data.areas[a];
            if (!r || !isFinite(r.x) || !isFinite(r.y) || !(r.w > 0) || !(r.h > 0))
                continue;
            view.Rect[slots[a]] = { x: Math.round(r.x), y: Math.round(r.y), w: Math.round(r.w), h: Math.round(r.h) };
            view.MotionNum[slots[a]] = 1;
        }
        form.detectSlots = slots;
    }

    function open(spec) {
        return CfgForm.fields({
            prefix: spec.prefix, pageId: spec.pageId, page: spec.page, title: spec.title, live: true,
            fields: fields(spec),
            overlay: { type: spec.overlay, toOverlay: toOverlay(spec), fromOverlay: fromOverlay }
        });
    }
    // The watched area alone, for pages with the same area and fields of their own.
    open.area = function (type) {
        return { type: type, toOverlay: toOverlay({}), fromOverlay: fromOverlay };
    };
    return open;
}());
