// Automatic maintenance: the device restarts itself at the given time, every day, on a day of the week or
// of the month. The user settings the answer also carries go back as they came.
var kMaintainWeekDays = [[0, "IDS_WEEK_SUN"], [1, "IDS_WEEK_MON"], [2, "IDS_WEEK_TUE"], [3, "IDS_WEEK_WED"],
    [4, "IDS_WEEK_THU"], [5, "IDS_WEEK_FRI"], [6, "IDS_WEEK_SAT"]];
function maintainOn(obj) {
    return Number(obj.automaintain) !== 0;
}
// The day within the period: a day of the week, or of the month.
function maintainDays(obj) {
    if (Number(obj.maintainperiod1) === 1)
        return CfgForm.fixed(kMaintainWeekDays)();
    var out = [];
    for (var d = 1; d <= 31; ++d)
        out.push({ value: d, label: String(d) });
    return out;
}
CfgForm.single({
    prefix: "AutoMaintain", pageId: "auto_wh", page: 525, title: "IDS_CFGPAGE_AUTO_WH",
    fields: [
        { key: "automaintain", label: "IDS_MAINTAIN_ON", kind: "check" },
        { key: "maintainperiod1", label: "IDS_MAINTAIN_PERIOD", kind: "select", show: maintainOn,
          choices: CfgForm.fixed([[0, "IDS_MAINTAIN_DAILY"], [1, "IDS_MAINTAIN_WEEKLY"], [2, "IDS_MAINTAIN_MONTHLY"]]) },
        { key: "maintainperiod2", label: "IDS_MAINTAIN_DAY", kind: "select", choices: maintainDays,
          show: function (obj) { return maintainOn(obj) && Number(obj.maintainperiod1) !== 0; } },
        { key: "time", label: "IDS_MAINTAIN_TIME", separators: [":", ":"], show: maintainOn,
          parts: [{ key: "time_0", kind: "number", min: 0, max: 23, narrow: true },
                  { key: "time_1", kind: "number", min: 0, max: 59, narrow: true },
                  { key: "time_2", kind: "number", min: 0, max: 59, narrow: true }] }
    ]
});
