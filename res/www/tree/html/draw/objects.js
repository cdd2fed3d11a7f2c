// Objects left or taken: the rule rectangles, each drawn by dragging over the chosen one; half transparent
// so the watched objects show through.
DrawScripts[11] = function (api) {
    api.canvas.style.opacity = "0.6";
    return DrawRects(api, { fill: "rgba(255, 160, 0, 0.35)", line: "#ffa000", currentLine: "#ffff00" });
};
