// Counting lines: data {"max": n, "lines": [{"x1", "y1", "x2", "y2"}], "current": i, "direction": 0 or 1}.
// A drag draws the chosen line from its start to its end; a line of no length is one not in use and is not
// shown. The chosen line shows its two sides, A left of the way it was drawn and B right of it, and an arrow
// the way that counts (0: from A to B, 1: from B to A). Other keys go back as they came.
DrawScripts[14] = function (api) {
    // A press without a real drag must not leave a dot of a line behind.
    var kMinLength = 8;
    var kMaxLines = 32;
    var kSide = 18;
    var data = null;

    function number(v) {
        var n = Number(v);
        return isNaN(n) ? 0 : n;
    }

    function inUse(l) {
        return l.x1 !== l.x2 || l.y1 !== l.y2;
    }

    function normalised(d) {
        var out = JSON.parse(JSON.stringify(d));
        out.max = Math.max(0, Math.min(kMaxLines, Math.floor(number(d.max))));
        out.current = d.current === undefined || d.current === null ? -1 : Math.floor(number(d.current));
        out.direction = number(d.direction) === 1 ? 1 : 0;
        var lines = d.lines instanceof Array ? d.lines : [];
        out.lines = [];
        for (var i = 0; i < lines.length && i < out.max; ++i) {
            var l = lines[i] || {};
            out.lines.push({ x1: number(l.x1), y1: number(l.y1), x2: number(l.x2), y2: number(l.y2) });
        }
        return out;
    }

    function segment(l, colour, width) {
        var ctx = api.ctx;
        ctx.strokeStyle = colour;
        ctx.lineWidth = width;
        ctx.beginPath();
        ctx.moveTo(api.sx(l.x1), api.sy(l.y1));
        ctx.lineTo(api.sx(l.x2), api.sy(l.y2));
        ctx.stroke();
    }

    // The sides and the counting arrow across the middle of line l, in canvas pixels.
    function sides(l) {
        var ax = api.sx(l.x1), ay = api.sy(l.y1), bx = api.sx(l.x2), by = api.sy(l.y2);
        var len = Math.sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
        if (len < 1)
            return;
        // Left of the drawing way on the screen (y grows downwards).
        var nx = (by - ay) / len, ny = -(bx - ax) / len;
        var mx = (ax + bx) / 2, my = (ay + by) / 2;
        var a = { x: mx + nx * kSide, y: my + ny * kSide };
        var b = { x: mx - nx * kSide, y: my - ny * kSide };
        var ctx = api.ctx;
        ctx.fillStyle = "#ffff00";
        ctx.font = "bold 12px sans-serif";
        ctx.textAlign = "center";
        ctx.textBaseline = "middle";
        ctx.fillText("A", a.x, a.y);
        ctx.fillText("B", b.x, b.y);
        var from = data.direction === 1 ? b : a, to = data.direction === 1 ? a : b;
        var fx = from.x + (to.x - from.x) * 0.3, fy = from.y + (to.y - from.y) * 0.3;
        var tx = from.x + (to.x - from.x) * 0.7, ty = from.y + (to.y - from.y) * 0.7;
        ctx.strokeStyle = "#ffff00";
        ctx.lineWidth = 2;
        ctx.beginPath();
        ctx.moveTo(fx, fy);
        ctx.lineTo(tx, ty);
        var ux = (tx - fx) / 2, uy = (ty - fy) / 2;
        ctx.moveTo(tx, ty);
        ctx.lineTo(tx - ux + uy * 0.6, ty - uy - ux * 0.6);
        ctx.moveTo(tx, ty);
        ctx.lineTo(tx - ux - uy * 0.6, ty - uy + ux * 0.6);
        ctx.stroke();
    }

    function hasCurrent() {
        return data.current >= 0 && data.current < data.max;
    }

    function draw() {
        api.clear();
        if (!data)
            return;
        for (var i = 0; i < data.lines.length; ++i) {
            if (i !== data.current && inUse(data.lines[i]))
                segment(data.lines[i], "#40c0ff", 2);
        }
        var current = drag.span ? between(drag.span.from, drag.span.to)
                                : (hasCurrent() ? data.lines[data.current] : null);
        if (current && inUse(current)) {
            segment(current, "#ffff00", 3);
            sides(current);
        }
    }

    function between(a, b) {
        return { x1: a.x, y1: a.y, x2: b.x, y2: b.y };
    }

    var drag = api.stretch(function () {
        return data && hasCurrent();
    }, draw, function (from, p) {
        var dx = p.x - from.x, dy = p.y - from.y;
        if (Math.sqrt(dx * dx + dy * dy) >= kMinLength) {
            while (data.lines.length <= data.current)
                data.lines.push({ x1: 0, y1: 0, x2: 0, y2: 0 });
            data.lines[data.current] = between(from, p);
        }
    });

    return drag.script(function (d) {
        data = d ? normalised(d) : null;
    }, function () {
        return listDataOut(data);
    });
};
