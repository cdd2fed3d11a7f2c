// A detection grid drawn by dragging over cells. Data: {"rows", "cols", "cells": [bytes]}: cell (r, c) is
// bit i % 8 of byte i / 8 with i = r * cols + c. A drag sets the cells of its rectangle, or clears them when
// it starts on a set cell. Bytes past the grid and other keys go back as they came.
function DrawCells(api, style) {
    var kMaxBytes = 200;
    var data = null;
    var drawing = null;

    function number(v) {
        var n = Math.floor(Number(v));
        return isNaN(n) ? 0 : n;
    }

    // A grid the bytes cannot hold is cut to the rows that fit.
    function normalised(d) {
        var out = JSON.parse(JSON.stringify(d));
        out.cells = (d.cells instanceof Array ? d.cells : []).slice(0, kMaxBytes).map(function (b) {
            return number(b) & 0xFF;
        });
        while (out.cells.length < kMaxBytes)
            out.cells.push(0);
        out.cols = Math.max(0, Math.min(8 * kMaxBytes, number(d.cols)));
        out.rows = out.cols ? Math.max(0, Math.min(Math.floor(8 * kMaxBytes / out.cols), number(d.rows))) : 0;
        return out;
    }

    function isSet(r, c) {
        var i = r * data.cols + c;
        return ((data.cells[i >> 3] >> (i & 7)) & 1) === 1;
    }

    function put(r, c, on) {
        var i = r * data.cols + c;
        if (on)
            data.cells[i >> 3] |= 1 << (i & 7);
        else
            data.cells[i >> 3] &= ~(1 << (i & 7)) & 0xFF;
    }

    function cellAt(p) {
        return {
            r: api.clamp(Math.floor(p.y * data.rows / api.refHeight), 0, data.rows - 1),
            c: api.clamp(Math.floor(p.x * data.cols / api.refWidth), 0, data.cols - 1)
        };
    }

    function inDrag(r, c) {
        if (!drawing)
            return false;
        var a = drawing.from, b = drawing.to;
        return r >= Math.min(a.r, b.r) && r <= Math.max(a.r, b.r) && c >= Math.min(a.c, b.c) &&
               c <= Math.max(a.c, b.c);
    }

    function draw() {
        api.clear();
        if (!data || !data.rows || !data.cols)
            return;
        var ctx = api.ctx;
        var w = api.canvas.width / data.cols, h = api.canvas.height / data.rows;
        for (var r = 0; r < data.rows; ++r) {
            for (var c = 0; c < data.cols; ++c) {
                var on = inDrag(r, c) ? drawing.on : isSet(r, c);
                if (on) {
                    ctx.fillStyle = style.fill;
                    ctx.fillRect(c * w, r * h, w, h);
                }
            }
        }
        ctx.strokeStyle = style.line;
        ctx.lineWidth = 1;
        ctx.beginPath();
        for (var x = 0; x <= data.cols; ++x) {
            ctx.moveTo(Math.round(x * w) + 0.5, 0);
            ctx.lineTo(Math.round(x * w) + 0.5, api.canvas.height);
        }
        for (var y = 0; y <= data.rows; ++y) {
            ctx.moveTo(0, Math.round(y * h) + 0.5);
            ctx.lineTo(api.canvas.width, Math.round(y * h) + 0.5);
        }
        ctx.stroke();
    }

    api.onDrag(function (p) {
        if (!data || !data.rows || !data.cols)
            return false;
        var at = cellAt(p);
        drawing = { from: at, to: at, on: !isSet(at.r, at.c) };
        draw();
    }, function (p) {
        if (!drawing)
            return;
        drawing.to = cellAt(p);
        draw();
    }, function (p) {
        if (!drawing)
            return;
        drawing.to = cellAt(p);
        for (var r = 0; r < data.rows; ++r)
            for (var c = 0; c < data.cols; ++c)
                if (inDrag(r, c))
                    put(r, c, drawing.on);
        drawing = null;
        draw();
    });

    return {
        setData: function (d) {
            data = d && typeof d === "object" ? normalised(d) : null;
            drawing = null;
            draw();
        },
        data: function () {
            return data ? JSON.parse(JSON.stringify(data)) : null;
        }
    };
}
