// The deterrence light's detection area: grid or rectangles, half transparent so the picture shows through.
DrawScripts[20] = function (api) {
    api.canvas.style.opacity = "0.5";
    return DrawCells(api, { fill: "rgba(255, 200, 0, 0.6)", line: "#ffcc00", currentLine: "#ffffff" });
};
