// Which alarms of the selected channel move PTZ cameras, and to which preset. Each link names a PTZ channel
// and one of the presets the device reports for it; a preset the device does not report stays shown by its
// number. The preset table is read with the page and never sent back.
(function () {
    "use strict";

    var kLinks = 32;
    var presets = []; // row per channel: not 0 where preset column + 1 is set

    function channels() {
        var n = gDevice.loginRsp ? Number(gDevice.loginRsp.ChannelNum) : 0;
        return isNaN(n) || n < 0 ? 0 : Math.min(n, kLinks);
    }

    function ptzChannels() {
        var out = [];
        for (var ch = 0; ch < channels(); ++ch)
            out.push({ value: ch, label: CfgForm.text("IDS_CHANNEL") + " " + (ch + 1) });
        return out;
    }

    function presetsOf(link) {
        return function (obj) {
            var out = [{ value: 0, label: CfgForm.text("IDS_PTZLINK_NO_PRESET") }];
            var ptz = obj.AlarmLinkagePtzChn ? Number(obj.AlarmLinkagePtzChn[link]) : NaN;
            var row = presets[ptz];
            if (!Array.isArray(row))
                return out;
            for (var c = 0; c < row.length && c < 255; ++c) {
                if (Number(row[c]) !== 0)
                    out.push({ value: c + 1, label: CfgForm.text("IDS_PTZLINK_PRESET") + " " + (c + 1) });
            }
            return out;
        };
    }

    var fields = [
        { key: "ChnSwitch", label: "IDS_PTZLINK_ON", kind: "check" },
        { key: "MotionLinkage", label: "IDS_PTZLINK_MOTION", kind: "check" },
        { key: "IOLinkage", label: "IDS_PTZLINK_IO", kind: "check" },
        { key: "PIRLinkage", label: "IDS_PTZLINK_PIR", kind: "check" },
        { key: "IntelliLinkage", label: "IDS_PTZLINK_INTELLI", kind: "check" }
    ];
    for (var n = 0; n < kLinks; ++n) {
        fields.push({ key: "AlarmLinkPtzEnable." + n, label: "IDS_PTZLINK_LINK", suffix: String(n + 1),
                      show: (function (link) {
                          return function () { return link < channels(); };
                      }(n)),
                      parts: [{ key: "AlarmLinkPtzEnable." + n, kind: "check" },
                              { key: "AlarmLinkagePtzChn." + n, kind: "select", short: true, choices: ptzChannels },
                              { key: "LinkagePtzPointIndex." + n, kind: "select", short: true,
                                choices: presetsOf(n) }] });
    }

    CfgForm.fields({ prefix: "AlarmPtz", pageId: "alarm_ptz", page: 814, title: "IDS_CFGPAGE_ALARM_PTZ",
                     fields: fields, listKey: "AllChData",
                     answered: function (answer) {
                         presets = Array.isArray(answer.NoChData) ? answer.NoChData : [];
                     } });
}());
