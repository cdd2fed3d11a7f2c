// A watched zone: {"points": [{"x", "y"}], "max": n}. Each click adds a corner; a click on the first corner
// (or the corner that reaches "max") closes the zone, and the next click starts a new one. A zone that
// arrives from the device counts as closed. Other keys go back as they came.
DrawScripts[10] = function (api) {
    var kMaxPoints = 32;
    var kCloseDistance = 12; // reference pixels
    var data = null;
    var closed = true;

    function number(v) {
        var n = Math.round(Number(v));
        return isNaN(n) ? 0 : n;
    }

    function draw() {
        api.clear();
        if (!data || data.points.length === 0)
            return;
        var ctx = api.ctx;
        ctx.beginPath();
        for (var i = 0; i < data.points.length; ++i) {
            var x = api.sx(data.points[i].x), y = api.sy(data.points[i].y);
            if (i === 0)
                ctx.moveTo(x, y);
            else
                ctx.lineTo(x, y);
        }
        if (data.points.length >= 3) {
            ctx.closePath();
            ctx.fillStyle = "rgba(64, 160, 255, 0.35)";
            ctx.fill();
        }
        ctx.lineWidth = 2;
        ctx.strokeStyle = closed ? "#40a0ff" : "#ffcc00";
        ctx.stroke();
        ctx.fillStyle = "#ffffff";
        for (var k = 0; k < data.points.length; ++k)
            ctx.fillRect(api.sx(data.points[k].x) - 2, api.sy(data.points[k].y) - 2, 5, 5);
    }

    function normalised(d) {
        var out = JSON.parse(JSON.stringify(d));
        out.max = Math.max(0, Math.min(kMaxPoints, Math.floor(Number(d.max)) || 0));
        var points = d.points instanceof Array ? d.points : [];
        out.points = [];
        for (var i = 0; i < points.length && out.points.length < out.max; ++i) {
            var p = points[i] || {};
            out.points.push({ x: number(p.x), y: number(p.y) });
        }
        return out;
    }

    function nearFirst(p) {
        var first = data.points[0];
        var dx = p.x - first.x, dy = p.y - first.y;
        return Math.sqrt(dx * dx + dy * dy) <= kCloseDistance;
    }

    api.onDrag(function () {
        if (!data || data.max === 0)
            return false;
    }, function () {
    }, function (p) {
        if (!data || data.max === 0)
            return;
        if (closed) {
            data.points = [p];
            closed = false;
        } else if (data.points.length >= 3 && nearFirst(p)) {
            closed = true;
        } else {
            data.points.push(p);
            closed = data.points.length >= data.max;
        }
        draw();
    });

    return {
        setData: function (d) {
            var next = d && typeof d === "object" ? normalised(d) : null;
            // The form hands back what the last click made: the zone being drawn stays open.
            var same = data && next && JSON.stringify(next.points) === JSON.stringify(data.points);
            if (!same)
                closed = true;
            data = next;
            draw();
        },
        data: function () {
            return data ? JSON.parse(JSON.stringify(data)) : null;
        }
    };
};
