// Crossing lines, each with the direction that counts: {"lines": [{"x1", "y1", "x2", "y2"}], "directions":
// [0 A to B, 1 B to A, 2 both], "current": i}. A drag draws line "current" from press to release; a line of
// all zeros is not in use and not drawn. Side A lies left of the line as drawn, side B right of it. Other
// keys go back as they came.
DrawScripts[9] = function (api) {
    var kMaxLines = 32;
    var kMinLength = 8;
    var kArrow = 60; // reference pixels from the line to the arrow's tip
    var data = null;

    function number(v) {
        var n = Math.round(Number(v));
        return isNaN(n) ? 0 : n;
    }

    function inUse(l) {
        return l && (l.x1 || l.y1 || l.x2 || l.y2);
    }

    function arrow(ctx, from, to) {
        var a = Math.atan2(to.y - from.y, to.x - from.x);
        ctx.beginPath();
        ctx.moveTo(from.x, from.y);
        ctx.lineTo(to.x, to.y);
        ctx.moveTo(to.x - 8 * Math.cos(a - 0.5), to.y - 8 * Math.sin(a - 0.5));
        ctx.lineTo(to.x, to.y);
        ctx.lineTo(to.x - 8 * Math.cos(a + 0.5), to.y - 8 * Math.sin(a + 0.5));
        ctx.stroke();
    }

    function drawLine(l, direction, current) {
        var ctx = api.ctx;
        var p1 = { x: api.sx(l.x1), y: api.sy(l.y1) }, p2 = { x: api.sx(l.x2), y: api.sy(l.y2) };
        ctx.strokeStyle = current ? "#ffcc00" : "#40ff40";
        ctx.lineWidth = 2;
        ctx.beginPath();
        ctx.moveTo(p1.x, p1.y);
        ctx.lineTo(p2.x, p2.y);
        ctx.stroke();
        var dx = l.x2 - l.x1, dy = l.y2 - l.y1;
        var length = Math.sqrt(dx * dx + dy * dy);
        if (!length || direction === null)
            return;
        // The unit normal towards side A (left of the line as drawn, in picture coordinates).
        var nx = dy / length, ny = -dx / length;
        var mid = { x: (l.x1 + l.x2) / 2, y: (l.y1 + l.y2) / 2 };
        var sideA = { x: api.sx(mid.x + nx * kArrow), y: api.sy(mid.y + ny * kArrow) };
        var sideB = { x: api.sx(mid.x - nx * kArrow), y: api.sy(mid.y - ny * kArrow) };
        ctx.lineWidth = 2;
        ctx.strokeStyle = "#ff4040";
        if (direction === 0 || direction === 2)
            arrow(ctx, sideA, sideB);
        if (direction === 1 || direction === 2)
            arrow(ctx, sideB, sideA);
        ctx.fillStyle = "#ffffff";
        ctx.font = "bold 12px sans-serif";
        ctx.fillText("A", sideA.x + 4, sideA.y);
        ctx.fillText("B", sideB.x + 4, sideB.y);
    }

    function draw() {
        api.clear();
        if (!data)
            return;
        for (var i = 0; i < data.lines.length; ++i) {
            if (inUse(data.lines[i]))
                drawLine(data.lines[i], data.directions[i], i === data.current);
        }
        if (drag.span)
            drawLine({ x1: drag.span.from.x, y1: drag.span.from.y, x2: drag.span.to.x, y2: drag.span.to.y }, null,
                     true);
    }

    function normalised(d) {
        var out = JSON.parse(JSON.stringify(d));
        var lines = d.lines instanceof Array ? d.lines.slice(0, kMaxLines) : [];
        var directions = d.directions instanceof Array ? d.directions : [];
        out.lines = [];
        out.directions = [];
        for (var i = 0; i < lines.length; ++i) {
            var l = lines[i] || {};
            out.lines.push({ x1: number(l.x1), y1: number(l.y1), x2: number(l.x2), y2: number(l.y2) });
            var dir = number(directions[i]);
            out.directions.push(dir >= 0 && dir <= 2 ? dir : 0);
        }
        var current = Math.floor(Number(d.current));
        out.current = current >= 0 && current < kMaxLines ? current : 0;
        return out;
    }

    var drag = api.stretch(function () {
        return !!data;
    }, draw, function (from, p) {
        var dx = p.x - from.x, dy = p.y - from.y;
        if (Math.sqrt(dx * dx + dy * dy) >= kMinLength) {
            while (data.lines.length <= data.current) {
                data.lines.push({ x1: 0, y1: 0, x2: 0, y2: 0 });
                data.directions.push(0);
            }
            data.lines[data.current] = { x1: from.x, y1: from.y, x2: p.x, y2: p.y };
        }
    });

    return drag.script(function (d) {
        data = d ? normalised(d) : null;
    }, function () {
        return data ? JSON.parse(JSON.stringify(data)) : null;
    });
};
