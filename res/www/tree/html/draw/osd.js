// On-screen texts of a channel: its name and the date-time, each placed by dragging. The data is the
// channel's display record; only the positions change here, the rest is handed back as it came.
DrawScripts[3] = function (api) {
    var kFont = "14px sans-serif";
    var kTextHeight = 18;
    var kPad = 2;
    var kItems = [
        { x: "ChnNamePos_X", y: "ChnNamePos_Y", show: "ChnNameFlag", text: function (d) { return d.ChnName || ""; } },
        { x: "DateTimePos_X", y: "DateTimePos_Y", show: "PreviewTimeFlag", text: function (d) { return timeText(d); } }
    ];
    var data = null;
    var seconds = null;
    var drag = null;

    function pad2(n) {
        return (n < 10 ? "0" : "") + n;
    }

    // The picture time arrives as a decimal text, in seconds or in milliseconds.
    function onTimestamp(text) {
        var n = Number(text);
        if (isNaN(n) || n <= 0)
            return;
        seconds = n > 1e11 ? Math.floor(n / 1000) : Math.floor(n);
        draw();
    }

    // Time modes: 0 year-month-day, 1 month-day-year, 2 day-month-year.
    function timeText(d) {
        var t = new Date(seconds === null ? Date.now() : seconds * 1000);
        var y = t.getFullYear(), m = pad2(t.getMonth() + 1), day = pad2(t.getDate());
        var date;
        switch (Number(d.TimeMode) & 0xF) {
        case 1: date = m + "/" + day + "/" + y; break;
        case 2: date = day + "/" + m + "/" + y; break;
        default: date = y + "-" + m + "-" + day; break;
        }
        return date + " " + pad2(t.getHours()) + ":" + pad2(t.getMinutes()) + ":" + pad2(t.getSeconds());
    }

    function shown(item) {
        return item.show in data ? !!Number(data[item.show]) : true;
    }

    // The item's box in the reference frame: its position is the text's top left corner.
    function box(item) {
        api.ctx.font = kFont;
        var w = api.ctx.measureText(item.text(data)).width + 2 * kPad;
        return {
            x: Number(data[item.x]) || 0,
            y: Number(data[item.y]) || 0,
            w: Math.round(w * api.refWidth / api.canvas.width),
            h: Math.round(kTextHeight * api.refHeight / api.canvas.height)
        };
    }

    function draw() {
        api.clear();
        if (!data)
            return;
        var ctx = api.ctx;
        ctx.font = kFont;
        ctx.textBaseline = "top";
        for (var i = 0; i < kItems.length; ++i) {
            if (!shown(kItems[i]))
                continue;
            var b = box(kItems[i]);
            ctx.strokeStyle = drag && drag.item === kItems[i] ? "#ffcc00" : "#ffffff";
            ctx.lineWidth = 1;
            ctx.strokeRect(api.sx(b.x) + 0.5, api.sy(b.y) + 0.5, api.sx(b.w), api.sy(b.h));
            ctx.fillStyle = "#ffffff";
            ctx.fillText(kItems[i].text(data), api.sx(b.x) + kPad, api.sy(b.y) + kPad);
        }
    }

    function hit(p) {
        for (var i = kItems.length - 1; i >= 0; --i) {
            if (!shown(kItems[i]))
                continue;
            var b = box(kItems[i]);
            if (p.x >= b.x && p.x <= b.x + b.w && p.y >= b.y && p.y <= b.y + b.h)
                return { item: kItems[i], dx: p.x - b.x, dy: p.y - b.y };
        }
        return null;
    }

    // A text never leaves the picture.
    function moveTo(p) {
        var b = box(drag.item);
        data[drag.item.x] = api.clamp(p.x - drag.dx, 0, Math.max(0, api.refWidth - b.w));
        data[drag.item.y] = api.clamp(p.y - drag.dy, 0, Math.max(0, api.refHeight - b.h));
        draw();
    }

    api.onDrag(function (p) {
        if (!data)
            return false;
        drag = hit(p);
        if (!drag)
            return false;
        draw();
    }, function (p) {
        if (drag)
            moveTo(p);
    }, function (p) {
        if (drag)
            moveTo(p);
        drag = null;
        draw();
    });

    return {
        setData: function (d) {
            data = d && typeof d === "object" ? JSON.parse(JSON.stringify(d)) : null;
            drag = null;
            draw();
        },
        data: function () { return data; },
        onTimestamp: onTimestamp
    };
};
