// Rectangles drawn by dragging, for the drawing types made of areas. Data: {"max": n, "areas": [{"x", "y",
// "w", "h"}], "current": i}; with a valid "current" a new rectangle replaces that area, otherwise it is
// added while fewer than "max" exist. Other keys go back as they came.
function DrawRects(api, style) {
    // A press without a real drag must not leave a sliver of an area behind.
    var kMinSide = 8;
    var kMaxAreas = 32;
    var data = null;

    function box(a) {
        return { x: api.sx(a.x), y: api.sy(a.y), w: api.sx(a.w), h: api.sy(a.h) };
    }

    function draw() {
        api.clear();
        if (!data)
            return;
        var ctx = api.ctx;
        ctx.lineWidth = 1;
        for (var i = 0; i < data.areas.length; ++i) {
            var b = box(data.areas[i]);
            ctx.fillStyle = style.fill;
            ctx.fillRect(b.x, b.y, b.w, b.h);
            ctx.strokeStyle = i === data.current ? style.currentLine : style.line;
            ctx.strokeRect(b.x + 0.5, b.y + 0.5, b.w, b.h);
        }
        if (drag.span) {
            var d = box(rectBetween(drag.span.from, drag.span.to));
            ctx.strokeStyle = style.currentLine;
            ctx.strokeRect(d.x + 0.5, d.y + 0.5, d.w, d.h);
        }
        if (style.after)
            style.after();
    }

    function rectBetween(a, b) {
        return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), w: Math.abs(a.x - b.x), h: Math.abs(a.y - b.y) };
    }

    function hasCurrent() {
        return data.current >= 0 && data.current < data.max;
    }

    function number(v) {
        var n = Number(v);
        return isNaN(n) ? 0 : n;
    }

    // Counts beyond what any page offers are capped; areas past the maximum are not drawn or kept.
    function normalised(d) {
        var out = JSON.parse(JSON.stringify(d));
        out.max = Math.max(0, Math.min(kMaxAreas, Math.floor(number(d.max))));
        out.current = d.current === undefined || d.current === null ? -1 : Math.floor(number(d.current));
        var areas = d.areas instanceof Array ? d.areas : [];
        out.areas = [];
        for (var i = 0; i < areas.length && out.areas.length < out.max; ++i) {
            var a = areas[i] || {};
            out.areas.push({ x: number(a.x), y: number(a.y), w: number(a.w), h: number(a.h) });
        }
        return out;
    }

    var drag = api.stretch(function () {
        return data && (hasCurrent() || data.areas.length < data.max);
    }, draw, function (from, p) {
        var r = rectBetween(from, p);
        if (r.w >= kMinSide && r.h >= kMinSide) {
            if (hasCurrent()) {
                while (data.areas.length <= data.current)
                    data.areas.push({ x: 0, y: 0, w: 0, h: 0 });
                data.areas[data.current] = r;
            } else {
                data.areas.push(r);
            }
        }
    });

    return drag.script(function (d) {
        data = d ? normalised(d) : null;
    }, function () {
        return listDataOut(data);
    });
}
