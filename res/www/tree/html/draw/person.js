// Person (pedestrian and vehicle) detection rules.
DrawScripts[12] = function (api) {
    return DrawRules(api, { fill: "rgba(64, 160, 255, 0.3)", line: "#40a0ff", currentLine: "#ffcc00" });
};
