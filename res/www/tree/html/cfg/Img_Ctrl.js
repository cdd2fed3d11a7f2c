// A camera's image settings for the selected channel, beside its live picture. Rows that only apply to a
// mode (the day/night schedule, manual gains, manual shutter, strengths) show with that mode.
var kOffOn = [[0, "IDS_OFF"], [1, "IDS_ON"]];
var kLowMidHigh = [[0, "IDS_IMG_LOW"], [1, "IDS_IMG_MIDDLE"], [2, "IDS_IMG_HIGH"]];
var kOffAutoManual = [[0, "IDS_OFF"], [1, "IDS_IMG_AUTO"], [2, "IDS_IMG_MANUAL"]];
var kShutterSpeeds = [];
(function () {
    var speeds = [25, 30, 50, 60, 100, 120, 150, 180, 250, 500, 1000, 2000, 5000, 10000];
    for (var i = 0; i < speeds.length; ++i)
        kShutterSpeeds.push({ value: i, label: "1/" + speeds[i] });
}());

function whenIs(key, value) {
    return function (obj) {
        return Number(obj[key]) === value;
    };
}
function whenNot(key, value) {
    return function (obj) {
        return Number(obj[key]) !== value;
    };
}
function clock(key, textId) {
    return { key: key, label: textId, separators: [":", ":"], show: whenIs("IRCutMode", 5),
             parts: [{ key: key + ".Hour", kind: "number", min: 0, max: 23, narrow: true },
                     { key: key + ".Minute", kind: "number", min: 0, max: 59, narrow: true },
                     { key: key + ".Second", kind: "number", min: 0, max: 59, narrow: true }] };
}
function level(key, textId, show) {
    return { key: key, label: textId, kind: "range", min: 0, max: 255, show: show };
}
var fixed = CfgForm.fixed;

CfgForm.fields({
    prefix: "ImgCtrl", pageId: "Img_Ctrl", page: 587, title: "IDS_CFGPAGE_IMG_CTRL", live: true,
    fields: [
        { key: "IRCutMode", label: "IDS_IMG_IRCUT", kind: "select",
          choices: fixed([[0, "IDS_IMG_AUTO"], [1, "IDS_IMG_DAY"], [2, "IDS_IMG_NIGHT"], [5, "IDS_IMG_SCHEDULE"]]) },
        clock("StartTime", "IDS_IMG_START"),
        clock("EndTime", "IDS_IMG_END"),
        { key: "IRCutDelay", label: "IDS_IMG_IRCUT_DELAY", kind: "number", min: 0, max: 255, unit: "IDS_SECONDS" },
        { key: "IRCutSensitive", label: "IDS_IMG_IRCUT_SENSITIVE", kind: "select",
          choices: fixed([[0, "IDS_IMG_HIGH"], [1, "IDS_IMG_MIDDLE"], [2, "IDS_IMG_LOW"]]) },
        { key: "LEDEnable", label: "IDS_IMG_LED", kind: "select",
          choices: fixed([[0, "IDS_OFF"], [1, "IDS_ON"], [2, "IDS_IMG_AUTO"]]) },
        { key: "Mirror", label: "IDS_IMG_MIRROR", kind: "check" },
        { key: "Flip", label: "IDS_IMG_FLIP", kind: "check" },
        { key: "Rotate", label: "IDS_IMG_ROTATE", kind: "select", choices: fixed(kOffOn),
          show: whenNot("HideRotate", 1) },
        { key: "BackLightMode", label: "IDS_IMG_BLC", kind: "select", choices: fixed(kOffOn) },
        { key: "BackLightLevel", label: "IDS_IMG_BLC_LEVEL", kind: "select", choices: fixed(kLowMidHigh),
          show: function (obj) { return Number(obj.BackLightLevelCheck) === 1 && Number(obj.BackLightMode) !== 0; } },
        { key: "BackLightZone", label: "IDS_IMG_BLC_ZONE", kind: "select",
          choices: fixed([[0, "IDS_IMG_TOP"], [1, "IDS_IMG_LEFT"], [2, "IDS_IMG_BOTTOM"], [3, "IDS_IMG_RIGHT"],
                          [4, "IDS_IMG_CENTRE"]]),
          show: whenNot("BackLightMode", 0) },
        { key: "HLCSwitch", label: "IDS_IMG_HLC", kind: "check" },
        level("HLCStrength", "IDS_IMG_HLC_LEVEL", whenIs("HLCSwitch", 1)),
        { key: "DwdrMode", label: "IDS_IMG_WDR", kind: "check", show: whenNot("WDRFlag", 0) },
        level("DwdrStrength", "IDS_IMG_WDR_LEVEL", function (obj) {
            return Number(obj.WDRFlag) !== 0 && Number(obj.DwdrMode) !== 0;
        }),
        { key: "R3dnrMode", label: "IDS_IMG_3DNR", kind: "select", choices: fixed(kOffAutoManual) },
        level("R3dnrThreshTarget", "IDS_IMG_3DNR_LEVEL", whenIs("R3dnrMode", 2)),
        { key: "R2dnrMode", label: "IDS_IMG_2DNR", kind: "select", choices: fixed(kLowMidHigh) },
        { key: "GainControlMode", label: "IDS_IMG_GAIN", kind: "select",
          choices: fixed([[0, "IDS_OFF"], [1, "IDS_IMG_LOW"], [2, "IDS_IMG_MIDDLE"], [3, "IDS_IMG_HIGH"]]) },
        { key: "WBMode", label: "IDS_IMG_WB", kind: "select",
          choices: fixed([[0, "IDS_IMG_AUTO"], [1, "IDS_IMG_MANUAL"], [2, "IDS_IMG_INDOOR"]]) },
        level("Rgain", "IDS_IMG_RGAIN", whenIs("WBMode", 1)),
        level("Ggain", "IDS_IMG_GGAIN", whenIs("WBMode", 1)),
        level("Bgain", "IDS_IMG_BGAIN", whenIs("WBMode", 1)),
        { key: "ShutterMode", label: "IDS_IMG_SHUTTER", kind: "select",
          choices: fixed([[0, "IDS_IMG_AUTO"], [1, "IDS_IMG_MANUAL"]]) },
        { key: "eShutterSpeed", label: "IDS_IMG_SHUTTER_SPEED", kind: "select",
          choices: function () { return kShutterSpeeds; }, show: whenIs("ShutterMode", 1) },
        { key: "FlickerCtrl", label: "IDS_IMG_FLICKER", kind: "select",
          choices: fixed([[0, "IDS_IMG_FLICKER_50"], [1, "IDS_IMG_FLICKER_60"], [2, "IDS_OFF"]]) },
        { key: "DefogMode", label: "IDS_IMG_DEFOG", kind: "select", choices: fixed(kOffAutoManual) },
        level("DefogStrength", "IDS_IMG_DEFOG_LEVEL", whenIs("DefogMode", 2)),
        { key: "IRISMode", label: "IDS_IMG_IRIS", kind: "select", choices: fixed([[0, "IDS_OFF"], [1, "IDS_IMG_AUTO"]]) },
        { key: "autoFocus", label: "IDS_IMG_FOCUS", kind: "check" },
        { key: "AntiShakeEnable", label: "IDS_IMG_ANTISHAKE", kind: "check" },
        level("AntiShakeLevel", "IDS_IMG_ANTISHAKE_LEVEL", function (obj) {
            return Number(obj.AntiShakeLevelFlag) === 1 && Number(obj.AntiShakeEnable) !== 0;
        })
    ]
});
