// Detection areas: a grid of cells, one bit each, or up to four rectangles when the device keeps its area
// that way. Grid data: {"rows": r, "cols": c, "cells": [bytes]}, cell (row, col) being bit i % 8 of byte
// i / 8 with i = row * cols + col. A drag over the grid marks the cells it spans, or clears them when it
// starts on a marked cell. Data with "areas" is drawn and edited as rectangles (see rects.js). "line": up to
// eight points of a detection line, shown as they are. Other keys go back as they came.
function DrawCells(api, style) {
    // The device's area holds 200 bytes.
    var kMaxCells = 1600;
    var data = null;
    var span = null;
    var rects = DrawRects(api, {
        fill: style.fill, line: style.line, currentLine: style.currentLine, after: function () { drawLine(); }
    });

    function number(v) {
        var n = Math.floor(Number(v));
        return isNaN(n) ? 0 : n;
    }

    function isGrid() {
        return data && !(data.areas instanceof Array);
    }

    function watched(i) {
        return ((data.cells[i >> 3] || 0) >> (i & 7)) & 1;
    }

    function mark(i, on) {
        var b = data.cells[i >> 3] || 0;
        data.cells[i >> 3] = on ? (b | (1 << (i & 7))) : (b & ~(1 << (i & 7)));
    }

    function cellAt(p) {
        return {
            row: api.clamp(Math.floor(p.y * data.rows / api.refHeight), 0, data.rows - 1),
            col: api.clamp(Math.floor(p.x * data.cols / api.refWidth), 0, data.cols - 1)
        };
    }

    function inSpan(r, c) {
        return span && r >= Math.min(span.from.row, span.to.row) && r <= Math.max(span.from.row, span.to.row) &&
            c >= Math.min(span.from.col, span.to.col) && c <= Math.max(span.from.col, span.to.col);
    }

    function drawLine() {
        var line = data && data.line instanceof Array ? data.line.slice(0, 8) : [];
        if (line.length < 2)
            return;
        var ctx = api.ctx;
        ctx.strokeStyle = style.currentLine;
        ctx.lineWidth = 2;
        ctx.beginPath();
        for (var i = 0; i < line.length; ++i) {
            var p = line[i] || {};
            var x = api.sx(number(p.x)), y = api.sy(number(p.y));
            if (i === 0)
                ctx.moveTo(x, y);
            else
                ctx.lineTo(x, y);
        }
        ctx.stroke();
    }

    function draw() {
        api.clear();
        var ctx = api.ctx;
        var w = api.canvas.width / data.cols, h = api.canvas.height / data.rows;
        for (var r = 0; r < data.rows; ++r) {
            for (var c = 0; c < data.cols; ++c) {
                var on = inSpan(r, c) ? span.on : watched(r * data.cols + c);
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
        drawLine();
    }

    // Rows and columns below 1 draw no grid; a grid past the area's cells loses its last rows.
    function normalised(d) {
        var out = JSON.parse(JSON.stringify(d));
        out.cols = Math.max(0, number(d.cols));
        out.rows = Math.max(0, number(d.rows));
        if (out.cols > kMaxCells)
            out.cols = kMaxCells;
        if (out.cols && out.rows * out.cols > kMaxCells)
            out.rows = Math.floor(kMaxCells / out.cols);
        var cells = d.cells instanceof Array ? d.cells : [];
        out.cells = [];
        for (var i = 0; i < kMaxCells / 8; ++i)
            out.cells.push(i < cells.length ? number(cells[i]) & 255 : 0);
        return out;
    }

    var gridDrag = {
        press: function (p) {
            if (!isGrid() || !data.rows || !data.cols)
                return false;
            var at = cellAt(p);
            span = { from: at, to: at, on: !watched(at.row * data.cols + at.col) };
            draw();
        },
        move: function (p) {
            if (!span)
                return;
            span.to = cellAt(p);
            draw();
        },
        release: function (p) {
            if (!span)
                return;
            span.to = cellAt(p);
            for (var r = 0; r < data.rows; ++r)
                for (var c = 0; c < data.cols; ++c)
                    if (inSpan(r, c))
                        mark(r * data.cols + c, span.on);
            span = null;
            draw();
        }
    };
    // The rectangles' own drag stays in place for rectangle data; the grid takes the canvas otherwise.
    var rectPress = api.canvas.onmousedown;
    api.onDrag(gridDrag.press, gridDrag.move, gridDrag.release);
    var gridPress = api.canvas.onmousedown;
    function useHandlers() {
        api.canvas.onmousedown = isGrid() ? gridPress : rectPress;
    }

    return {
        setData: function (d) {
            span = null;
            data = d && typeof d === "object" ? (d.areas instanceof Array ? d : normalised(d)) : null;
            useHandlers();
            if (isGrid()) {
                draw();
            } else {
                rects.setData(data);
            }
        },
        data: function () {
            if (!data)
                return null;
            if (!isGrid()) {
                var out = rects.data();
                if (data.line !== undefined)
                    out.line = data.line;
                return out;
            }
            return JSON.parse(JSON.stringify(data));
        }
    };
}
