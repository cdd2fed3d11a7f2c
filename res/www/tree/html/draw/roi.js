// Regions of interest: the whole drawing is half transparent so the picture shows through.
DrawScripts[8] = function (api) {
    api.canvas.style.opacity = "0.5";
    return DrawRects(api, { fill: "rgba(0, 160, 255, 0.5)", line: "#00a0ff", currentLine: "#ffcc00" });
};
