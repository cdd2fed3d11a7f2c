// Motion detection: grid or rectangles, half transparent so the picture shows through.
DrawScripts[6] = function (api) {
    api.canvas.style.opacity = "0.5";
    return DrawCells(api, { fill: "rgba(255, 64, 64, 0.6)", line: "#ff4040", currentLine: "#ffcc00" });
};
