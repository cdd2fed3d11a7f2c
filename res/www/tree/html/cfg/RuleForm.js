// The face and person detection forms and their alarm forms: one element per channel with up to 16 area
// and 16 line rules drawn over the picture, the snapshot and target filters, and what an alarm sets off.
// An area is two consecutive area entries, their two corner pairs its four corners; an entry of zeros is a
// rule not in use. Rules the operator does not redraw go back as the device gave them.
var RuleForm = (function () {
    "use strict";

    var kEntries = 16;
    var kAreas = kEntries / 2;
    var kOutputs = 4;

    function unused(e) {
        return !e || (!Number(e.x1) && !Number(e.y1) && !Number(e.x2) && !Number(e.y2));
    }

    function entries(obj, key) {
        return Array.isArray(obj[key]) ? obj[key] : [];
    }

    // Areas and lines in use go to the overlay; form.ruleSlots maps them back to their entries.
    function toOverlay(obj, form) {
        var rects = entries(obj, "RuleRect");
        var lines = entries(obj, "RuleLine");
        var data = { rule: Number(obj.RuleKind) === 1 ? 1 : 0, maxAreas: kAreas, maxLines: kEntries, areas: [],
                     lines: [] };
        form.ruleSlots = { areas: [], lines: [] };
        for (var a = 0; a < kAreas; ++a) {
            var p = rects[2 * a], q = rects[2 * a + 1];
            if (unused(p) && unused(q))
                continue;
            p = p || {};
            q = q || {};
            form.ruleSlots.areas.push(a);
            data.areas.push([{ x: Number(p.x1) || 0, y: Number(p.y1) || 0 }, { x: Number(p.x2) || 0, y: Number(p.y2) || 0 },
                             { x: Number(q.x1) || 0, y: Number(q.y1) || 0 }, { x: Number(q.x2) || 0, y: Number(q.y2) || 0 }]);
        }
        for (var n = 0; n < kEntries; ++n) {
            var l = lines[n];
            if (unused(l))
                continue;
            form.ruleSlots.lines.push(n);
            data.lines.push({ x1: Number(l.x1) || 0, y1: Number(l.y1) || 0, x2: Number(l.x2) || 0,
                              y2: Number(l.y2) || 0 });
        }
        return data;
    }

    function coordinate(v) {
        var n = Math.round(Number(v));
        return isFinite(n) ? Math.max(0, Math.min(32767, n)) : 0;
    }

    // The slot of drawing i: its own, or the first free one left; -1 when every slot is taken.
    function slotOf(slots, i, free) {
        if (i < slots.length)
            return slots[i];
        for (var s = 0; s < free.length; ++s) {
            if (slots.indexOf(free[s]) < 0) {
                slots.push(free[s]);
                return free[s];
            }
        }
        return -1;
    }

    function fromOverlay(obj, data, form) {
        var slots = form.ruleSlots || { areas: [], lines: [] };
        var rects = entries(obj, "RuleRect");
        var lines = entries(obj, "RuleLine");
        if (Array.isArray(data.areas) && rects.length >= 2 * kAreas) {
            var freeAreas = [];
            for (var a = 0; a < kAreas; ++a) {
                if (unused(rects[2 * a]) && unused(rects[2 * a + 1]))
                    freeAreas.push(a);
            }
            for (var i = 0; i < data.areas.length; ++i) {
                var c = data.areas[i];
                var slot = slotOf(slots.areas, i, freeAreas);
                if (slot < 0 || !Array.isArray(c) || c.length !== 4)
                    continue;
                rects[2 * slot] = { x1: coordinate(c[0].x), y1: coordinate(c[0].y), x2: coordinate(c[1].x),
                                    y2: coordinate(c[1].y) };
                rects[2 * slot + 1] = { x1: coordinate(c[2].x), y1: coordinate(c[2].y), x2: coordinate(c[3].x),
                                        y2: coordinate(c[3].y) };
            }
        }
        if (Array.isArray(data.lines) && lines.length >= kEntries) {
            var freeLines = [];
            for (var n = 0; n < kEntries; ++n) {
                if (unused(lines[n]))
                    freeLines.push(n);
            }
            for (var k = 0; k < data.lines.length; ++k) {
                var l = data.lines[k] || {};
                var at = slotOf(slots.lines, k, freeLines);
                if (at >= 0)
                    lines[at] = { x1: coordinate(l.x1), y1: coordinate(l.y1), x2: coordinate(l.x2), y2: coordinate(l.y2) };
            }
        }
        form.ruleSlots = slots;
    }

    function snapCounts() {
        return [{ value: 1, label: "1" }, { value: 2, label: "2" }, { value: 3, label: "3" },
                { value: 255, label: lg.get("IDS_RULE_SNAP_UNLIMITED") }];
    }

    function detectionFields(face) {
        var rows = [
            { key: "ChnSwitch", label: "IDS_RULE_ON", kind: "select",
              choices: CfgForm.fixed([[0, "IDS_OFF"], [1, "IDS_ON"], [2, "IDS_RULE_ON_PIR"]]) },
            { key: "Sensitive", label: "IDS_LENS_SENSITIVITY", kind: "select",
              choices: CfgForm.fixed([[0, "IDS_FLOOD_LOW"], [1, "IDS_FLOOD_MIDDLE"], [2, "IDS_FLOOD_HIGH"]]) },
            { key: "RuleSwitch", label: "IDS_RULE_RULES_ON", kind: "check" },
            { key: "RuleKind", label: "IDS_RULE_KIND", kind: "select",
              choices: CfgForm.fixed([[0, "IDS_RULE_KIND_AREAS"], [1, "IDS_RULE_KIND_LINES"]]) },
            { key: "RuleScene", label: "IDS_RULE_SCENE", kind: "select",
              choices: CfgForm.fixed([[0, "IDS_IMG_INDOOR"], [1, "IDS_RULE_OUTDOOR"]]) },
            { key: "DrawLineEnable", label: "IDS_RULE_DRAW", kind: "check" },
            { key: "IVALines", label: "IDS_RULE_LINES_LIVE", kind: "check" },
            { key: "MotionDet", label: "IDS_RULE_MODE", kind: "select",
              choices: CfgForm.fixed([[0, "IDS_RULE_MODE_STATIC"], [1, "IDS_RULE_MODE_MOTION"]]) }
        ];
        if (face) {
            rows.push({ key: "FaceType", label: "IDS_RULE_FACES", kind: "select",
                        choices: CfgForm.fixed([[0, "IDS_RULE_FACES_FRONT"], [1, "IDS_RULE_FACES_ANGLES"],
                                                [2, "IDS_RULE_FACES_CUSTOM"]]) });
            var custom = function (obj) { return Number(obj.FaceType) === 2; };
            rows.push({ key: "RollRange", label: "IDS_RULE_ROLL", kind: "number", min: 0, max: 255, show: custom });
            rows.push({ key: "PitchRange", label: "IDS_RULE_PITCH", kind: "number", min: 0, max: 255, show: custom });
            rows.push({ key: "YawRange", label: "IDS_RULE_YAW", kind: "number", min: 0, max: 255, show: custom });
            rows.push({ key: "BlurStage", label: "IDS_RULE_BLUR", kind: "number", min: 0, max: 255 });
            rows.push({ key: "FaceEnhance", label: "IDS_RULE_ENHANCE", kind: "check" });
        } else {
            rows.push({ key: "DetectType", label: "IDS_RULE_TARGETS", kind: "select",
                        choices: CfgForm.fixed([[1, "IDS_RULE_TARGETS_PEOPLE"], [2, "IDS_RULE_TARGETS_VEHICLES"],
                                                [3, "IDS_RULE_TARGETS_BOTH"]]) });
        }
        rows.push({ key: "SnapModel", label: "IDS_RULE_SNAP_MODE", kind: "select",
                    choices: CfgForm.fixed([[0, "IDS_RULE_SNAP_REALTIME"], [1, "IDS_RULE_SNAP_BEST"],
                                            [2, "IDS_RULE_SNAP_INTERVAL"]]) });
        rows.push({ key: "SnapInterval", label: "IDS_RULE_SNAP_EVERY", kind: "number", min: 0, max: 255,
                    unit: "IDS_SECONDS", show: function (obj) { return Number(obj.SnapModel) === 2; } });
        rows.push({ key: "SnapNum", label: "IDS_RULE_SNAP_COUNT", kind: "select", choices: snapCounts });
        rows.push({ key: "MinPixel", label: "IDS_RULE_MIN_PIXELS", kind: "number", min: 0, max: 65535 });
        return rows;
    }

    // Both times are kept by these pages as 0 5 s, 1 10 s, 2 20 s, 3 30 s.
    function times() {
        return CfgForm.fixed([[0, "IDS_RULE_5S"], [1, "IDS_AIO_10S"], [2, "IDS_AIO_20S"], [3, "IDS_AIO_30S"]]);
    }

    // The perimeter alarms keep no switch of their own for sending to FTP: ruleFtp false leaves its row out.
    function alarmFields(ruleFtp) {
        var rows = [
            { key: "Record", label: "IDS_LENS_RECORD", kind: "check" },
            { key: "RecordDelayTime", label: "IDS_LENS_RECORD_DELAY", kind: "select", choices: times() },
            { key: "AlarmOutTime", label: "IDS_LENS_LATCH", kind: "select", choices: times() },
            { key: "BuzzerMooTime", label: "IDS_LENS_BUZZER", kind: "number", min: 0, max: 255 },
            { key: "ShowMessage", label: "IDS_LENS_MESSAGE", kind: "check" },
            { key: "FullScreen", label: "IDS_LENS_FULL_SCREEN", kind: "check" },
            { key: "SendEmail", label: "IDS_LENS_EMAIL", kind: "check" },
            { key: "PushSwitch", label: "IDS_AIO_PUSH", kind: "check" },
            { key: "sendToFTP", label: "IDS_RULE_FTP", kind: "check" },
            { key: "FtpLink", label: "IDS_LENS_FTP_PICTURE", kind: "check" },
            { key: "FtpVideoLink", label: "IDS_LENS_FTP_VIDEO", kind: "check" },
            { key: "CloudPicUpload", label: "IDS_LENS_CLOUD_PICTURE", kind: "check" },
            { key: "CloudVideoUpload", label: "IDS_LENS_CLOUD_VIDEO", kind: "check" }
        ].filter(function (row) { return ruleFtp || row.key !== "sendToFTP"; });
        for (var n = 0; n < kOutputs; ++n)
            rows.push({ key: "AlarmOutManager." + n, label: "IDS_LENS_OUTPUT", kind: "check", suffix: String(n + 1) });
        return rows;
    }

    // What the factory rules of a face kind replace; the linkage stays as the operator set it.
    var kFactoryKeys = ["RuleRect", "RuleLine", "RuleSwitch", "RuleKind", "RuleScene", "RuleType", "RuleTypeAdd",
                        "FaceType", "RollRange", "PitchRange", "YawRange", "BlurStage", "MinPixel"];

    // The device's factory rules for the faces the channel looks for (several angles, else frontal) into the
    // shown channel; saved only when the operator saves.
    function factoryButton(form, spec) {
        var buttons = form.el("form").querySelector(".cfg_buttons");
        var el = CfgForm.make("input", { id: spec.prefix + "_factory", type: "button", "data-lg": "IDS_RULE_FACTORY" });
        el.value = CfgForm.text("IDS_RULE_FACTORY");
        buttons.insertBefore(el, buttons.firstChild);
        el.onclick = function () {
            var obj = form.object();
            if (!obj)
                return;
            var index = form.current;
            var kind = Number(obj.FaceType) === 1 ? 874 : 873;
            RfParamCall(function (answer) {
                var factory = Array.isArray(answer) ? answer[index] : null;
                if (!form.alive() || !factory || typeof factory !== "object" || form.data[index] !== obj)
                    return;
                for (var i = 0; i < kFactoryKeys.length; ++i) {
                    if (factory[kFactoryKeys[i]] !== undefined)
                        obj[kFactoryKeys[i]] = factory[kFactoryKeys[i]];
                }
                form.render();
            }, CfgForm.text(spec.title), spec.page, 900, "Get", { defaultKind: kind });
        };
    }

    // spec: prefix, pageId, page, title, overlay (the drawing type), face.
    function open(spec) {
        var form = CfgForm.fields({
            prefix: spec.prefix, pageId: spec.pageId, page: spec.page, title: spec.title, live: true,
            fields: detectionFields(spec.face),
            overlay: { type: spec.overlay, toOverlay: toOverlay, fromOverlay: fromOverlay }
        });
        if (form && spec.face)
            factoryButton(form, spec);
        return form;
    }
    // spec: prefix, pageId, page, title, ruleFtp (false: no row for "sendToFTP").
    open.alarm = function (spec) {
        return CfgForm.fields({ prefix: spec.prefix, pageId: spec.pageId, page: spec.page, title: spec.title,
                                fields: alarmFields(spec.ruleFtp !== false) });
    };
    return open;
}());
