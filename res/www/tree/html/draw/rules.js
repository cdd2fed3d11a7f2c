// Detection rules of the face and person pages: areas of four corners and lines of two ends. Data:
// {"rule": 0 areas | 1 lines, "maxAreas": n, "maxLines": n, "areas": [[{"x", "y"} x 4]], "lines": [{"x1",
// "y1", "x2", "y2"}]}. A drag adds a rectangle's corners as an area, or a line from press to release, of the
// kind the rule names; with all of that kind drawn, it redraws the last. Other keys go back as they came.
function DrawRules(api, style) {
    // A press without a real drag must not leave a dot of a rule behind.
    var kMinLength = 8;
    var kMaxRules = 16;
    var data = null;

    function number(v) {
        var n = Number(v);
        return isFinite(n) ? n : 0;
    }

    function count(v) {
        return Math.max(0, Math.min(kMaxRules, Math.floor(number(v))));
    }

    function point(p) {
        p = p || {};
        return { x: number(p.x), y: number(p.y) };
    }

    // Counts beyond what the pages hold are capped; rules past them are neither drawn nor kept.
    function normalised(d) {
        var out = JSON.parse(JSON.stringify(d));
        out.rule = number(d.rule) === 1 ? 1 : 0;
        out.maxAreas = count(d.maxAreas);
        out.maxLines = count(d.maxLines);
        out.areas = [];
        var areas = d.areas instanceof Array ? d.areas : [];
        for (var i = 0; i < areas.length && out.areas.length < out.maxAreas; ++i) {
            var corners = areas[i] instanceof Array ? areas[i] : [];
            out.areas.push([point(corners[0]), point(corners[1]), point(corners[2]), point(corners[3])]);
        }
        out.lines = [];
        var lines = d.lines instanceof Array ? d.lines : [];
        for (var k = 0; k < lines.length && out.lines.length < out.maxLines; ++k) {
            var l = lines[k] || {};
            out.lines.push({ x1: number(l.x1), y1: number(l.y1), x2: number(l.x2), y2: number(l.y2) });
        }
        return out;
    }

    function polygon(corners) {
        var ctx = api.ctx;
        ctx.beginPath();
        for (var i = 0; i < corners.length; ++i) {
            var x = api.sx(corners[i].x) + 0.5, y = api.sy(corners[i].y) + 0.5;
            if (i === 0)
                ctx.moveTo(x, y);
            else
                ctx.lineTo(x, y);
        }
        ctx.closePath();
    }

    function segment(l) {
        var ctx = api.ctx;
        ctx.beginPath();
        ctx.moveTo(api.sx(l.x1) + 0.5, api.sy(l.y1) + 0.5);
        ctx.lineTo(api.sx(l.x2) + 0.5, api.sy(l.y2) + 0.5);
    }

    function rectCorners(a, b) {
        var x0 = Math.min(a.x, b.x), x1 = Math.max(a.x, b.x), y0 = Math.min(a.y, b.y), y1 = Math.max(a.y, b.y);
        return [{ x: x0, y: y0 }, { x: x1, y: y0 }, { x: x1, y: y1 }, { x: x0, y: y1 }];
    }

    function draw() {
        api.clear();
        if (!data)
            return;
        var ctx = api.ctx;
        ctx.lineWidth = 2;
        // The kind not in use is shown faintly: the device keeps it, but does not apply it.
        ctx.globalAlpha = data.rule === 0 ? 1 : 0.4;
        for (var i = 0; i < data.areas.length; ++i) {
            polygon(data.areas[i]);
            ctx.fillStyle = style.fill;
            ctx.fill();
            ctx.strokeStyle = style.line;
            ctx.stroke();
        }
        ctx.globalAlpha = data.rule === 1 ? 1 : 0.4;
        for (var k = 0; k < data.lines.length; ++k) {
            segment(data.lines[k]);
            ctx.strokeStyle = style.line;
            ctx.stroke();
        }
        ctx.globalAlpha = 1;
        var span = drag.span;
        if (span) {
            ctx.strokeStyle = style.currentLine;
            if (data.rule === 0)
                polygon(rectCorners(span.from, span.to));
            else
                segment({ x1: span.from.x, y1: span.from.y, x2: span.to.x, y2: span.to.y });
            ctx.stroke();
        }
    }

    function room() {
        return data.rule === 0 ? data.maxAreas : data.maxLines;
    }

    function put(list, item) {
        if (list.length < room())
            list.push(item);
        else
            list[list.length - 1] = item;
    }

    var drag = api.stretch(function () {
        return data && room() !== 0;
    }, draw, function (from, p) {
        var dx = Math.abs(p.x - from.x), dy = Math.abs(p.y - from.y);
        if (data.rule === 0 && dx >= kMinLength && dy >= kMinLength)
            put(data.areas, rectCorners(from, p));
        else if (data.rule === 1 && Math.max(dx, dy) >= kMinLength)
            put(data.lines, { x1: from.x, y1: from.y, x2: p.x, y2: p.y });
    });

    return drag.script(function (d) {
        data = d ? normalised(d) : null;
    }, function () {
        return data ? JSON.parse(JSON.stringify(data)) : null;
    });
}
