// Where the device reports its state on its own, and how often. Each report type is a bit of one mask
// (bit i: type i); the form offers the types the device says it has and leaves the other bits as they are.
(function () {
    "use strict";

    var kTypes = ["IDS_REPORT_ONLINE", "IDS_REPORT_DISK", "IDS_REPORT_RECORD", "IDS_REPORT_VIDEO_LOSS",
                  "IDS_REPORT_TIME", "IDS_REPORT_AUDIO", "IDS_REPORT_LOGS", "IDS_REPORT_SETTINGS",
                  "IDS_REPORT_CHANNELS", "IDS_REPORT_RECORDS"];

    function bit(value, i) {
        return (Number(value) >>> i) & 1;
    }

    var fields = [
        { key: "EnableReport", label: "IDS_REPORT_ON", kind: "check" },
        { key: "ReportIpAddr1", label: "IDS_REPORT_SERVER1", kind: "input", maxBytes: 63,
          tooLong: "IDS_TEXT_TOO_LONG" },
        { key: "Port1", label: "IDS_REPORT_PORT1", kind: "number", min: 0, max: 65535 },
        { key: "ReportIpAddr2", label: "IDS_REPORT_SERVER2", kind: "input", maxBytes: 63,
          tooLong: "IDS_TEXT_TOO_LONG" },
        { key: "Port2", label: "IDS_REPORT_PORT2", kind: "number", min: 0, max: 65535 },
        { key: "ReportPeriod", label: "IDS_REPORT_PERIOD", kind: "number", min: 0, max: 255 }
    ];
    kTypes.forEach(function (label, i) {
        fields.push({ key: "ReportTypeOn." + i, label: label, kind: "check",
                      show: function (obj) { return bit(obj.ReportTypeMask, i) === 1; } });
    });

    CfgForm.single({
        prefix: "Report", pageId: "report_server", page: 810, title: "IDS_CFGPAGE_REPORT_SERVER",
        fields: fields,
        beforeRender: function (obj) {
            if (Array.isArray(obj.ReportTypeOn))
                return;
            obj.ReportTypeOn = kTypes.map(function (label, i) { return bit(obj.ReportType, i); });
        },
        beforeSave: function (data) {
            if (!Array.isArray(data.ReportTypeOn))
                return;
            var mask = Number(data.ReportType) >>> 0;
            for (var i = 0; i < kTypes.length; ++i) {
                if (Number(data.ReportTypeOn[i]) !== 0)
                    mask = (mask | (1 << i)) >>> 0;
                else
                    mask = (mask & ~(1 << i)) >>> 0;
            }
            data.ReportType = mask;
            delete data.ReportTypeOn;
        }
    });
}());
