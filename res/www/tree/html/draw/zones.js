// Privacy zones: solid rectangles, as the device blacks them out.
DrawScripts[5] = function (api) {
    return DrawRects(api, { fill: "rgba(0, 0, 0, 0.6)", line: "#ffffff", currentLine: "#ffcc00" });
};
