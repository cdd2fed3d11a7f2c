// Where the device reports its state on its own, and how often. Which report types it offers is the
// device's; the form switches them as one mask (bit i: type i).
CfgForm.single({
    prefix: "Report", pageId: "report_server", page: 810, title: "IDS_CFGPAGE_REPORT_SERVER",
    fields: [
        { key: "EnableReport", label: "IDS_REPORT_ON", kind: "check" },
        { key: "ReportIpAddr1", label: "IDS_REPORT_SERVER1", kind: "input", maxBytes: 63,
          tooLong: "IDS_TEXT_TOO_LONG" },
        { key: "Port1", label: "IDS_REPORT_PORT1", kind: "number", min: 0, max: 65535 },
        { key: "ReportIpAddr2", label: "IDS_REPORT_SERVER2", kind: "input", maxBytes: 63,
          tooLong: "IDS_TEXT_TOO_LONG" },
        { key: "Port2", label: "IDS_REPORT_PORT2", kind: "number", min: 0, max: 65535 },
        { key: "ReportPeriod", label: "IDS_REPORT_PERIOD", kind: "number", min: 0, max: 255 },
        { key: "ReportType", label: "IDS_REPORT_TYPES", kind: "number", min: 0, max: 1023 }
    ]
});
