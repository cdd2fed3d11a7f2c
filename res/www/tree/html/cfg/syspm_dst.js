// Date and time, daylight saving and NTP. A changed date or time is sent with the flag that makes the
// device take it; otherwise the device keeps its running clock.
function dstNumbers(object, keys, limits) {
    var parts = [];
    for (var i = 0; i < keys.length; ++i)
        parts.push({ key: object + "." + keys[i], kind: "number", min: limits[i][0], max: limits[i][1], narrow: true });
    return parts;
}

var dstTimeEdited = false;
function takeTime() {
    dstTimeEdited = true;
}

// The three bytes of a daylight-saving start or end (year in two digits, month, day; hour, minute, second).
var kDstDate = [[0, 255], [1, 12], [1, 31]];
var kDstClock = [[0, 23], [0, 59], [0, 59]];
// Rows of a switch that is off stay hidden; an answer without the switch's block hides them too.
function dstOn(obj) {
    return !!obj.DSTSet && Number(obj.DSTSet.Dst) !== 0;
}
function ntpOn(obj) {
    return !!obj.NtpSet && Number(obj.NtpSet.UseNtp) !== 0;
}
function byWeek(obj) {
    return dstOn(obj) && Number(obj.DSTSet.DstMode) === 0;
}
function byDate(obj) {
    return dstOn(obj) && Number(obj.DSTSet.DstMode) !== 0;
}
var kMonths = [[1, "IDS_MONTH_1"], [2, "IDS_MONTH_2"], [3, "IDS_MONTH_3"], [4, "IDS_MONTH_4"], [5, "IDS_MONTH_5"],
    [6, "IDS_MONTH_6"], [7, "IDS_MONTH_7"], [8, "IDS_MONTH_8"], [9, "IDS_MONTH_9"], [10, "IDS_MONTH_10"],
    [11, "IDS_MONTH_11"], [12, "IDS_MONTH_12"]];
var kWeekDays = [[0, "IDS_WEEK_SUN"], [1, "IDS_WEEK_MON"], [2, "IDS_WEEK_TUE"], [3, "IDS_WEEK_WED"],
    [4, "IDS_WEEK_THU"], [5, "IDS_WEEK_FRI"], [6, "IDS_WEEK_SAT"]];
var kWeeks = [[1, "IDS_DST_WEEK_1"], [2, "IDS_DST_WEEK_2"], [3, "IDS_DST_WEEK_3"], [4, "IDS_DST_WEEK_4"],
    [5, "IDS_DST_WEEK_LAST"]];

CfgForm.single({
    prefix: "SysDst", pageId: "syspm_dst", page: 524, title: "IDS_CFGPAGE_SYSPM_DST",
    fields: [
        { key: "DSTSet.date", label: "IDS_DST_DATE", separators: ["-", "-"], then: takeTime,
          parts: dstNumbers("DSTSet", ["Year", "Month", "Day"], [[2000, 2099], [1, 12], [1, 31]]) },
        { key: "DSTSet.time", label: "IDS_DST_TIME", separators: [":", ":"], then: takeTime,
          parts: dstNumbers("DSTSet", ["Hour", "Minute", "Second"], kDstClock) },
        { key: "DateMode", label: "IDS_DATE_FORMAT", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_DATE_MDY"], [1, "IDS_DATE_YMD"], [2, "IDS_DATE_DMY"]]) },
        { key: "TimeMode", label: "IDS_TIME_FORMAT", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_TIME_24"], [1, "IDS_TIME_12"]]) },
        { key: "DSTSet.Dst", label: "IDS_DST_ON", kind: "check" },
        { key: "DSTSet.Offset", label: "IDS_DST_OFFSET", kind: "number", min: 0, max: 255,
          show: dstOn },
        { key: "DSTSet.DstMode", label: "IDS_DST_MODE", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_DST_BY_WEEK"], [1, "IDS_DST_BY_DATE"]]),
          show: dstOn },
        { key: "DSTSet.start", label: "IDS_DST_START", show: byWeek,
          parts: [{ key: "DSTSet.StartMonth", kind: "select", choices: CfgForm.fixed(kMonths) },
                  { key: "DSTSet.StartWeek", kind: "select", choices: CfgForm.fixed(kWeeks) },
                  { key: "DSTSet.StartWeekDay", kind: "select", choices: CfgForm.fixed(kWeekDays) }] },
        { key: "DSTSet.end", label: "IDS_DST_END", show: byWeek,
          parts: [{ key: "DSTSet.EndMonth", kind: "select", choices: CfgForm.fixed(kMonths) },
                  { key: "DSTSet.EndWeek", kind: "select", choices: CfgForm.fixed(kWeeks) },
                  { key: "DSTSet.EndWeekDay", kind: "select", choices: CfgForm.fixed(kWeekDays) }] },
        { key: "DSTSet.StartDate", label: "IDS_DST_START_DATE", separators: ["-", "-"],
          show: byDate,
          parts: dstNumbers("DSTSet.StartDate", ["0", "1", "2"], kDstDate) },
        { key: "DSTSet.StartHour", label: "IDS_DST_START_TIME", separators: [":", ":"],
          show: dstOn,
          parts: dstNumbers("DSTSet.StartHour", ["0", "1", "2"], kDstClock) },
        { key: "DSTSet.EndDate", label: "IDS_DST_END_DATE", separators: ["-", "-"],
          show: byDate,
          parts: dstNumbers("DSTSet.EndDate", ["0", "1", "2"], kDstDate) },
        { key: "DSTSet.EndHour", label: "IDS_DST_END_TIME", separators: [":", ":"],
          show: dstOn,
          parts: dstNumbers("DSTSet.EndHour", ["0", "1", "2"], kDstClock) },
        { key: "NtpSet.UseNtp", label: "IDS_NTP_ON", kind: "check" },
        { key: "NtpServAddr", label: "IDS_NTP_SERVER", kind: "input", maxBytes: 63, tooLong: "IDS_TEXT_TOO_LONG",
          show: ntpOn },
        { key: "NtpSet.TimeZone", label: "IDS_NTP_TIMEZONE", kind: "number", min: 0, max: 255,
          show: ntpOn },
        { key: "NtpSet.SyncPeriod", label: "IDS_NTP_PERIOD", kind: "number", min: 0, max: 4294967295,
          unit: "IDS_MINUTES", show: ntpOn }
    ],
    // The date and time go to the device only when the operator changed them since the last save.
    beforeSave: function (data) {
        data.bIEChangeTime = dstTimeEdited ? 1 : 0;
        dstTimeEdited = false;
    }
});
