// The deterrence light's detection area, half transparent over the picture: a cell grid, or rectangles when
// the data carries "areas" (the device reports its area that way).
DrawScripts[20] = function (api) {
    api.canvas.style.opacity = "0.5";
    var style = { fill: "rgba(255, 200, 0, 0.6)", line: "#ffcc00", currentLine: "#ffffff" };
    var shown = null;
    return {
        // Each view takes the canvas's mouse when it is made, so the view follows the data's form.
        setData: function (d) {
            var rects = !!d && typeof d === "object" && d.areas instanceof Array;
            shown = rects ? DrawRects(api, style) : DrawCells(api, style);
            shown.setData(d);
        },
        data: function () {
            return shown ? shown.data() : null;
        }
    };
};
