// PIR detection: as motion, in its own colour, with the detection line over it.
DrawScripts[16] = function (api) {
    api.canvas.style.opacity = "0.5";
    return DrawCells(api, { fill: "rgba(64, 255, 64, 0.6)", line: "#40ff40", currentLine: "#ffcc00" });
};
