// The deterrence light and siren of the selected channel, and the area that sets them off, drawn over the
// live picture as on the detection pages (see DetectForm.js).
(function () {
    "use strict";

    var alarmOutTimes = CfgForm.fixed([[0, "IDS_DURATION_10S"], [1, "IDS_DURATION_20S"], [2, "IDS_DURATION_40S"],
                                       [3, "IDS_DURATION_60S"]]);
    var recordTimes = CfgForm.fixed([[0, "IDS_DURATION_30S"], [1, "IDS_DURATION_1MIN"], [2, "IDS_DURATION_2MIN"],
                                     [3, "IDS_DURATION_5MIN"]]);

    function strobe(obj) {
        return Number(obj.FloodLightMode) === 1;
    }
    function siren(obj) {
        return Number(obj.SirenSwitch) !== 0;
    }

    CfgForm.fields({
        prefix: "FloodLight", pageId: "flood_light", page: 838, title: "IDS_CFGPAGE_FLOOD_LIGHT", live: true,
        fields: [
            { key: "FloodLightSwitch", label: "IDS_FLOOD_ON", kind: "check" },
            { key: "FloodLightMode", label: "IDS_FLOOD_MODE", kind: "select",
              choices: CfgForm.fixed([[0, "IDS_FLOOD_WARNING_LIGHT"], [1, "IDS_FLOOD_STROBE"]]) },
            { key: "StrobeFrequency", label: "IDS_FLOOD_STROBE_FREQUENCY", kind: "select", show: strobe,
              choices: CfgForm.fixed([[0, "IDS_FLOOD_LOW"], [1, "IDS_FLOOD_MIDDLE"], [2, "IDS_FLOOD_HIGH"]]) },
            { key: "FloodLightValue", label: "IDS_FLOOD_BRIGHTNESS", kind: "number", min: 0, max: 255 },
            { key: "BrightTime", label: "IDS_FLOOD_LIGHT_TIME", kind: "number", min: 5, max: 180,
              unit: "IDS_SECONDS" },
            { key: "ColorImageCtrl", label: "IDS_FLOOD_COLOUR", kind: "check" },
            { key: "Sensitivity", label: "IDS_FLOOD_SENSITIVITY_DAY", kind: "number", min: 0, max: 255 },
            { key: "SensitivityExNight", label: "IDS_FLOOD_SENSITIVITY_NIGHT", kind: "number", min: 0, max: 255 },
            { key: "SirenSwitch", label: "IDS_FLOOD_SIREN", kind: "check" },
            { key: "SirenValue", label: "IDS_FLOOD_SIREN_VOLUME", kind: "number", min: 0, max: 255, show: siren },
            { key: "SirenTime", label: "IDS_FLOOD_SIREN_TIME", kind: "number", min: 5, max: 180,
              unit: "IDS_SECONDS", show: siren },
            { key: "loudAlarmLink", label: "IDS_FLOOD_LOUDSPEAKER", kind: "check" },
            { key: "RecordSwitch", label: "IDS_LENS_RECORD", kind: "check" },
            { key: "RecordDelayTime", label: "IDS_LENS_RECORD_DELAY", kind: "select", choices: recordTimes },
            { key: "AlarmOut", label: "IDS_LENS_ALARM_OUT", kind: "check" },
            { key: "AlarmOutTime", label: "IDS_LENS_LATCH", kind: "select", choices: alarmOutTimes },
            { key: "EmailLink", label: "IDS_LENS_EMAIL", kind: "check" }
        ],
        overlay: DetectForm.area(20)
    });
}());
