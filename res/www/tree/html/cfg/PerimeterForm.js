// The perimeter forms: the settings of line crossing and zone intrusion with their rule drawn over the
// channel's picture, what their alarms set off, and the person-intrusion zone with its detector's tuning.
// Line crossing uses the first four rule lines, each crossing direction two bits of "NewRuleType"; a zone is
// kept as the closed chain of rule lines 0 to n - 1, line k running from corner k to corner k + 1.
var PerimeterForm = (function () {
    "use strict";

    var kRules = 4;
    var kLines = 32;
    var kZoneCorners = 8;
    var kIntrusionCorners = 16;

    function levels() {
        var out = [];
        for (var code = 0; code < 4; ++code)
            out.push({ value: code, label: String(code + 1) });
        return out;
    }

    // The device answers a line not in use as zeros; the form marks one so by a negative start x.
    function lineInUse(l) {
        return !!l && Number(l.x1) >= 0 && !!(Number(l.x1) || Number(l.y1) || Number(l.x2) || Number(l.y2));
    }

    function lines(obj) {
        return Array.isArray(obj.RuleLine) ? obj.RuleLine : [];
    }

    // ---- line crossing: the rule chosen and its direction, kept apart from the device's keys ----

    function direction(obj, rule) {
        return (Number(obj.NewRuleType) >> (2 * rule)) & 3;
    }

    function showRule(obj, form) {
        var rule = Number(form.perimeterRule) || 0;
        obj.RuleIndex = rule;
        obj.RuleDirection = direction(obj, rule);
    }

    function foldDirection(obj) {
        var rule = Number(obj.RuleIndex) || 0;
        var shift = 2 * rule;
        var mask = Number(obj.NewRuleType) & ~(3 << shift);
        obj.NewRuleType = (mask | ((Number(obj.RuleDirection) & 3) << shift)) & 255;
    }

    function dropFormKeys(data) {
        for (var i = 0; i < data.length; ++i) {
            if (data[i] && typeof data[i] === "object") {
                delete data[i].RuleIndex;
                delete data[i].RuleDirection;
            }
        }
    }

    function lineOverlay(obj, form) {
        var out = { lines: [], directions: [], current: Number(form.perimeterRule) || 0 };
        var all = lines(obj);
        for (var k = 0; k < kRules; ++k) {
            var l = all[k] || {};
            out.lines.push({ x1: Number(l.x1) || 0, y1: Number(l.y1) || 0, x2: Number(l.x2) || 0,
                             y2: Number(l.y2) || 0 });
            out.directions.push(direction(obj, k));
        }
        return out;
    }

    function lineFromOverlay(obj, data) {
        if (!Array.isArray(data.lines) || !Array.isArray(obj.RuleLine))
            return;
        for (var k = 0; k < kRules && k < data.lines.length && k < obj.RuleLine.length; ++k) {
            var l = data.lines[k];
            if (lineInUse(l))
                obj.RuleLine[k] = { x1: Math.round(l.x1), y1: Math.round(l.y1), x2: Math.round(l.x2),
                                    y2: Math.round(l.y2) };
        }
    }

    // ---- zones ----

    function zoneOverlay(obj) {
        var points = [];
        var all = lines(obj);
        for (var k = 0; k < kZoneCorners && lineInUse(all[k]); ++k)
            points.push({ x: Number(all[k].x1) || 0, y: Number(all[k].y1) || 0 });
        return { points: points, max: kZoneCorners };
    }

    // Corners become the chain's lines; the lines of a larger zone before are no longer in use.
    function zoneFromOverlay(obj, data) {
        if (!Array.isArray(data.points) || !Array.isArray(obj.RuleLine))
            return;
        var n = Math.min(data.points.length, kZoneCorners, obj.RuleLine.length);
        for (var k = 0; k < n; ++k) {
            var a = data.points[k], b = data.points[(k + 1) % n];
            obj.RuleLine[k] = { x1: Math.round(a.x), y1: Math.round(a.y), x2: Math.round(b.x), y2: Math.round(b.y) };
        }
        for (var rest = n; rest < kLines && rest < obj.RuleLine.length; ++rest) {
            if (lineInUse(obj.RuleLine[rest]))
                obj.RuleLine[rest] = { x1: -1, y1: 0, x2: 0, y2: 0 };
        }
    }

    function polygonOverlay(obj) {
        var points = Array.isArray(obj.points) ? obj.points : [];
        var out = [];
        for (var k = 0; k < points.length && k < kIntrusionCorners; ++k)
            out.push({ x: Number(points[k].x) || 0, y: Number(points[k].y) || 0 });
        return { points: out, max: kIntrusionCorners };
    }

    function polygonFromOverlay(obj, data) {
        if (!Array.isArray(data.points))
            return;
        var out = [];
        for (var k = 0; k < data.points.length && k < kIntrusionCorners; ++k)
            out.push({ x: Math.round(data.points[k].x), y: Math.round(data.points[k].y) });
        obj.points = out;
        obj.totalPoints = out.length;
    }

    // ---- the forms ----

    function settings(spec) {
        var line = spec.kind === "line";
        var rows = [
            { key: "ChnSwitch", label: "IDS_DETECT_ON", kind: "check" },
            { key: "Sensitive", label: "IDS_LENS_SENSITIVITY", kind: "select", choices: levels },
            { key: "RuleScene", label: "IDS_PERIMETER_SCENE", kind: "select",
              choices: CfgForm.fixed([[0, "IDS_PERIMETER_INDOOR"], [1, "IDS_PERIMETER_OUTDOOR"]]) },
            { key: "DrawLineEnable", label: "IDS_PERIMETER_DRAW_RULES", kind: "check" },
            { key: "IVALines", label: "IDS_PERIMETER_SHOW_LINES", kind: "check" }
        ];
        var overlay = { type: 10, toOverlay: zoneOverlay, fromOverlay: zoneFromOverlay };
        if (line) {
            rows.push({ key: "RuleIndex", label: "IDS_PERIMETER_RULE", kind: "select", choices: CfgForm.fixed([
                [0, "IDS_PERIMETER_RULE_1"], [1, "IDS_PERIMETER_RULE_2"], [2, "IDS_PERIMETER_RULE_3"],
                [3, "IDS_PERIMETER_RULE_4"]]), then: function (obj) { form.perimeterRule = obj.RuleIndex; } });
            rows.push({ key: "RuleDirection", label: "IDS_PERIMETER_DIRECTION", kind: "select",
                        choices: CfgForm.fixed([[0, "IDS_PERIMETER_A_TO_B"], [1, "IDS_PERIMETER_B_TO_A"],
                                                [2, "IDS_PERIMETER_BOTH_WAYS"]]),
                        then: foldDirection });
            overlay = { type: 9, toOverlay: lineOverlay, fromOverlay: lineFromOverlay };
        }
        var form = CfgForm.fields({
            prefix: spec.prefix, pageId: spec.pageId, page: spec.page, title: spec.title, live: true,
            fields: rows, overlay: overlay,
            beforeRender: line ? function (obj, f) { showRule(obj, f); } : undefined,
            beforeSave: line ? dropFormKeys : undefined
        });
        return form;
    }

    // The linkage is the one of the face and person alarms, with the same four outputs and times.
    function actions(spec) {
        return RuleForm.alarm({ prefix: spec.prefix, pageId: spec.pageId, page: spec.page, title: spec.title,
                                ruleFtp: false });
    }

    function real(key, label) {
        return { key: key, label: label, kind: "real", min: -1000000, max: 1000000 };
    }

    function count(key, label) {
        return { key: key, label: label, kind: "number", min: -2147483648, max: 2147483647 };
    }

    function intrusion(spec) {
        return CfgForm.fields({
            prefix: spec.prefix, pageId: spec.pageId, page: spec.page, title: spec.title, live: true,
            fields: [
                { key: "Enable", label: "IDS_DETECT_ON", kind: "check" },
                real("minPersonConf", "IDS_INTRUSION_PERSON_CONF"),
                real("imgResizeFactor", "IDS_INTRUSION_RESIZE"),
                count("skipFrameNum", "IDS_INTRUSION_SKIP_FRAMES"),
                count("bgsUpdataFactor", "IDS_INTRUSION_BACKGROUND"),
                count("BBSInRoiThr", "IDS_INTRUSION_BOX_IN_ZONE"),
                count("fgInRoiThr", "IDS_INTRUSION_FG_IN_ZONE"),
                count("fgPesBBThr", "IDS_INTRUSION_FG_IN_BOX"),
                real("minOverlapRatio", "IDS_INTRUSION_OVERLAP"),
                real("pesRectRatio", "IDS_INTRUSION_BOX_RATIO"),
                real("pesRectMaxRatio", "IDS_INTRUSION_BOX_MAX_RATIO"),
                real("footRectRatioFrom", "IDS_INTRUSION_FOOT_FROM"),
                real("footRectRatioTo", "IDS_INTRUSION_FOOT_TO")
            ],
            overlay: { type: 10, toOverlay: polygonOverlay, fromOverlay: polygonFromOverlay }
        });
    }

    return { settings: settings, actions: actions, intrusion: intrusion };
}());
