// Face detection rules.
DrawScripts[13] = function (api) {
    return DrawRules(api, { fill: "rgba(255, 96, 192, 0.3)", line: "#ff60c0", currentLine: "#ffcc00" });
};
