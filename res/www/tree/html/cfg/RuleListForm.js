// The analytics forms over rule lists (objects left or taken inside rectangles, people crossing lines): the
// detection settings with one rule at a time chosen and drawn over the live picture, and the same pages'
// alarm linkage on forms of their own. Rules the operator does not draw go back as the device gave them.
var RuleListForm = (function () {
    "use strict";

    var kRules = 32;
    var kOutputs = 4;
    var kMaskChannels = 32;
    var kFrameWidth = 704;
    var kFrameHeight = 576;
    // Keys the forms keep in an object while it is shown; never sent.
    var kShownKeys = ["RuleOn", "RuleEvent", "RuleCorners", "RecordBox"];

    function count(v) {
        var n = Number(v);
        return isNaN(n) || n < 0 ? 0 : n;
    }

    function forget(data) {
        for (var i = 0; i < data.length; ++i) {
            if (data[i] && typeof data[i] === "object") {
                for (var k = 0; k < kShownKeys.length; ++k)
                    delete data[i][kShownKeys[k]];
            }
        }
    }

    function rule(obj, key, k) {
        var list = obj[key];
        return Array.isArray(list) && list[k] && typeof list[k] === "object" ? list[k] : null;
    }

    function corner(v, limit) {
        return Math.max(0, Math.min(limit, Math.round(Number(v) || 0)));
    }

    function cornersText(r) {
        if (!r)
            return "";
        return "(" + count(r.x1) + ", " + count(r.y1) + ") - (" + count(r.x2) + ", " + count(r.y2) + ")";
    }

    // The rule chooser above the fields: rules 1 to 32 of the shown channel.
    function addChooser(form, prefix, state) {
        var body = document.getElementById(prefix + "_body");
        var table = CfgForm.make("table", { id: prefix + "_choose", "class": "cfg_table" });
        var tr = CfgForm.make("tr");
        var label = CfgForm.make("td", { "class": "cfg_label" });
        label.appendChild(CfgForm.labelled("label", { "for": prefix + "_rule" }, "IDS_OBJ_RULE"));
        var cell = CfgForm.make("td", { "class": "cfg_value" });
        var select = CfgForm.make("select", { id: prefix + "_rule" });
        for (var k = 0; k < kRules; ++k)
            select.appendChild(CfgForm.make("option", { value: String(k) }, String(k + 1)));
        select.onchange = function () {
            state.rule = Number(select.value);
            form.render();
        };
        cell.appendChild(select);
        tr.appendChild(label);
        tr.appendChild(cell);
        table.appendChild(tr);
        body.insertBefore(table, document.getElementById(prefix + "_fields"));
        body.appendChild(CfgForm.labelled("div", { "class": "cfg_note" }, "IDS_OBJ_DRAW_HINT"));
    }

    // A detection form: spec {prefix, pageId, page, title, list ("RuleRect" or "RuleLine"), overlay type,
    // fields, ruleFields(state), unfold(obj, rule), toOverlay(obj, rule), fromOverlay(obj, data, rule)}.
    function rules(spec) {
        var state = { rule: 0 };
        var fields = spec.fields.concat(spec.ruleFields(state));
        fields.push({ key: "RuleCorners", label: spec.cornersLabel, kind: "text" });
        var form = CfgForm.fields({
            prefix: spec.prefix, pageId: spec.pageId, page: spec.page, title: spec.title, live: true,
            fields: fields,
            beforeRender: function (obj) {
                var select = document.getElementById(spec.prefix + "_rule");
                if (select)
                    select.value = String(state.rule);
                spec.unfold(obj, state.rule);
                obj.RuleCorners = cornersText(rule(obj, spec.list, state.rule));
            },
            beforeSave: forget,
            overlay: {
                type: spec.overlay,
                toOverlay: function (obj) {
                    return spec.toOverlay(obj, state.rule);
                },
                fromOverlay: function (obj, data) {
                    spec.fromOverlay(obj, data, state.rule);
                }
            }
        });
        if (form)
            addChooser(form, spec.prefix, state);
        return form;
    }

    // ---- objects left or taken: rectangles ----

    var kEvents = CfgForm.fixed([[0, "IDS_OBJ_LEFT"], [1, "IDS_OBJ_TAKEN"], [2, "IDS_OBJ_LEFT_TAKEN"]]);

    // Two bits of the event byte per rule: the byte holds the first four rules' events.
    var kEventRules = 4;

    function objectRules(state) {
        return [
            { key: "RuleOn", label: "IDS_OBJ_RULE_ON", kind: "check", then: function (obj) {
                var on = obj.RuleRectEnable;
                if (Array.isArray(on) && state.rule < on.length)
                    on[state.rule] = obj.RuleOn ? 1 : 0;
            } },
            { key: "RuleEvent", label: "IDS_OBJ_EVENT", kind: "select", choices: kEvents, then: function (obj) {
                var shift = 2 * state.rule;
                var events = count(obj.NewRuleType) & ~(3 << shift);
                obj.NewRuleType = (events | ((count(obj.RuleEvent) & 3) << shift)) & 255;
            } }
        ];
    }

    function unfoldObject(obj, k) {
        var on = obj.RuleRectEnable;
        if (Array.isArray(on) && k < on.length)
            obj.RuleOn = count(on[k]) ? 1 : 0;
        else
            delete obj.RuleOn;
        if (k < kEventRules)
            obj.RuleEvent = (count(obj.NewRuleType) >> (2 * k)) & 3;
        else
            delete obj.RuleEvent;
    }

    function rectOverlay(obj, k) {
        var areas = [];
        for (var i = 0; i < kRules; ++i) {
            var r = rule(obj, "RuleRect", i) || {};
            var x1 = count(r.x1), y1 = count(r.y1), x2 = count(r.x2), y2 = count(r.y2);
            areas.push({ x: Math.min(x1, x2), y: Math.min(y1, y2), w: Math.abs(x2 - x1), h: Math.abs(y2 - y1) });
        }
        return { max: kRules, areas: areas, current: k };
    }

    // The chosen rule takes the rectangle drawn, and is switched on where the device has its switch.
    function rectBack(obj, data, k) {
        var a = Array.isArray(data.areas) ? data.areas[k] : null;
        var list = obj.RuleRect;
        if (!a || !Array.isArray(list) || k >= list.length || !(a.w > 0) || !(a.h > 0))
            return;
        var r = { x1: corner(a.x, kFrameWidth), y1: corner(a.y, kFrameHeight), x2: corner(a.x + a.w, kFrameWidth),
                  y2: corner(a.y + a.h, kFrameHeight) };
        var old = list[k] || {};
        if (old.x1 === r.x1 && old.y1 === r.y1 && old.x2 === r.x2 && old.y2 === r.y2)
            return;
        list[k] = r;
        if (Array.isArray(obj.RuleRectEnable) && k < obj.RuleRectEnable.length)
            obj.RuleRectEnable[k] = 1;
    }

    // ---- people crossing: lines ----

    function lineOverlay(obj, k) {
        var lines = [];
        for (var i = 0; i < kRules; ++i) {
            var l = rule(obj, "RuleLine", i) || {};
            lines.push({ x1: count(l.x1), y1: count(l.y1), x2: count(l.x2), y2: count(l.y2) });
        }
        return { max: kRules, lines: lines, current: k, direction: count(obj.RuleTypeAdd) === 1 ? 1 : 0 };
    }

    function lineBack(obj, data, k) {
        var l = Array.isArray(data.lines) ? data.lines[k] : null;
        var list = obj.RuleLine;
        if (!l || !Array.isArray(list) || k >= list.length)
            return;
        var r = { x1: corner(l.x1, kFrameWidth), y1: corner(l.y1, kFrameHeight), x2: corner(l.x2, kFrameWidth),
                  y2: corner(l.y2, kFrameHeight) };
        if (r.x1 === r.x2 && r.y1 === r.y2)
            return;
        list[k] = r;
    }

    // ---- the detection settings both pages share ----

    function sensitivities() {
        var out = [];
        for (var code = 0; code < 4; ++code)
            out.push({ value: code, label: String(code + 1) });
        return out;
    }

    // Detection on, off, or on together with the PIR sensor of devices that have one.
    function settings() {
        return [
            { key: "ChnSwitch", label: "IDS_DETECT_ON", kind: "select",
              choices: CfgForm.fixed([[0, "IDS_OFF"], [1, "IDS_ON"], [2, "IDS_OBJ_ON_PIR"]]) },
            { key: "RuleScene", label: "IDS_OBJ_SCENE", kind: "select",
              choices: CfgForm.fixed([[0, "IDS_OBJ_INDOOR"], [1, "IDS_OBJ_OUTDOOR"]]) },
            { key: "Sensitive", label: "IDS_LENS_SENSITIVITY", kind: "select", choices: sensitivities }
        ];
    }

    var kViewRows = [
        { key: "DrawLineEnable", label: "IDS_OBJ_DRAW_RULES", kind: "check" },
        { key: "IVALines", label: "IDS_OBJ_IVA_LINES", kind: "check" }
    ];

    // 0 to 8: 10 to 90 seconds.
    function detonateTimes() {
        var out = [];
        for (var code = 0; code <= 8; ++code)
            out.push({ value: code, label: String(10 * (code + 1)) + " " + CfgForm.text("IDS_SECONDS") });
        return out;
    }

    function objects(spec) {
        return rules({
            prefix: spec.prefix, pageId: spec.pageId, page: 568, title: spec.title, list: "RuleRect", overlay: 11,
            cornersLabel: "IDS_OBJ_AREA",
            fields: settings().concat([
                { key: "DetonateTime", label: "IDS_OBJ_DETONATE", kind: "select", choices: detonateTimes }
            ], kViewRows),
            ruleFields: objectRules, unfold: unfoldObject, toOverlay: rectOverlay, fromOverlay: rectBack
        });
    }

    function counting(spec) {
        return rules({
            prefix: spec.prefix, pageId: spec.pageId, page: 707, title: spec.title, list: "RuleLine", overlay: 14,
            cornersLabel: "IDS_OBJ_LINE",
            fields: settings().concat([
                { key: "RuleSwitch", label: "IDS_OBJ_RULES_ON", kind: "check" },
                { key: "RuleType", label: "IDS_CC_TARGET", kind: "select",
                  choices: CfgForm.fixed([[0, "IDS_CC_OBJECTS"], [1, "IDS_CC_PEDESTRIANS"]]) },
                { key: "RuleTypeAdd", label: "IDS_CC_DIRECTION", kind: "select",
                  choices: CfgForm.fixed([[0, "IDS_CC_A_TO_B"], [1, "IDS_CC_B_TO_A"]]) }
            ], kViewRows),
            ruleFields: function () { return []; },
            unfold: function () {},
            toOverlay: lineOverlay, fromOverlay: lineBack
        });
    }

    // ---- the alarm linkage of either page ----

    function deviceOutputs() {
        return gDevice.loginRsp ? count(gDevice.loginRsp.AlarmOutNum) : 0;
    }

    var recordBoxes = CfgForm.maskBoxes("RecordChannel", "RecordBox");

    // These pages' output and record times: 0 5 s, 1 10 s, 2 20 s, 3 30 s.
    var kTimes = CfgForm.fixed([[0, "IDS_DURATION_5S"], [1, "IDS_DURATION_10S"], [2, "IDS_DURATION_20S"],
                                [3, "IDS_DURATION_30S"]]);

    function linkage(spec) {
        var fields = [
            { key: "BuzzerMooTime", label: "IDS_LENS_BUZZER", kind: "select",
              choices: CfgForm.fixed([[0, "IDS_OFF"], [1, "IDS_DURATION_10S"], [2, "IDS_DURATION_20S"],
                                      [3, "IDS_DURATION_40S"], [4, "IDS_DURATION_60S"]]) },
            { key: "AlarmOutTime", label: "IDS_AIO_OUT_TIME", kind: "select", choices: kTimes },
            { key: "Record", label: "IDS_LENS_RECORD", kind: "check" },
            { key: "RecordDelayTime", label: "IDS_LENS_RECORD_DELAY", kind: "select", choices: kTimes },
            { key: "ShowMessage", label: "IDS_LENS_MESSAGE", kind: "check" },
            { key: "FullScreen", label: "IDS_LENS_FULL_SCREEN", kind: "check" },
            { key: "SendEmail", label: "IDS_LENS_EMAIL", kind: "check" },
            { key: "PushSwitch", label: "IDS_AIO_PUSH", kind: "check" },
            { key: "FtpLink", label: "IDS_LENS_FTP_PICTURE", kind: "check" },
            { key: "sendToFTP", label: "IDS_OBJ_SEND_FTP", kind: "check" },
            { key: "FtpVideoLink", label: "IDS_LENS_FTP_VIDEO", kind: "check" },
            { key: "CloudPicUpload", label: "IDS_LENS_CLOUD_PICTURE", kind: "check" },
            { key: "CloudVideoUpload", label: "IDS_LENS_CLOUD_VIDEO", kind: "check" }
        ];
        // The element holds four outputs; rows of outputs the device lacks stay hidden.
        for (var n = 0; n < kOutputs; ++n)
            fields.push({ key: "AlarmOutManager." + n, label: "IDS_LENS_OUTPUT", kind: "check", suffix: String(n + 1),
                          show: (function (n) { return function () { return n < deviceOutputs(); }; }(n)) });
        for (var ch = 0; ch < kMaskChannels; ++ch)
            fields.push({ key: "RecordBox." + ch, label: "IDS_AIO_RECORD_CHANNEL", kind: "check",
                          suffix: String(ch + 1), then: recordBoxes.fold });
        return CfgForm.fields({ prefix: spec.prefix, pageId: spec.pageId, page: spec.page, title: spec.title,
                                fields: fields, beforeRender: recordBoxes.unfold, beforeSave: forget });
    }

    return { objects: objects, counting: counting, linkage: linkage };
}());
