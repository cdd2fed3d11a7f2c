// The on-screen texts of a channel: names, date and time, the multi-row text. The picture shows where they
// stand; dragging a text on it moves it, in the 704 x 576 frame the device keeps its positions in.
var kOsdLines = 11;
function osdNamed(obj) {
    return Number(obj.NewNameFlag) === 1;
}
function osdRows() {
    var rows = [
        { key: "ChnName", label: "IDS_OSD_NAME", kind: "input", maxBytes: 40, tooLong: "IDS_TEXT_TOO_LONG",
          show: function (obj) { return !osdNamed(obj); } },
        // A channel whose long name is in use shows and takes that one instead.
        { key: "NewChName", label: "IDS_OSD_NAME", kind: "input", maxBytes: 128, tooLong: "IDS_TEXT_TOO_LONG",
          show: osdNamed },
        { key: "ChnNameFlag", label: "IDS_OSD_SHOW_NAME", kind: "check" },
        { key: "PreviewTimeFlag", label: "IDS_OSD_SHOW_TIME", kind: "check" },
        { key: "RecTimeFlag", label: "IDS_OSD_REC_TIME", kind: "check" },
        { key: "DateMode", label: "IDS_DATE_FORMAT", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_DATE_MDY"], [1, "IDS_DATE_YMD"], [2, "IDS_DATE_DMY"]]) },
        { key: "TimeMode", label: "IDS_TIME_FORMAT", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_TIME_24"], [1, "IDS_TIME_12"]]) },
        { key: "FlickerCtrl", label: "IDS_IMG_FLICKER", kind: "select",
          choices: CfgForm.fixed([[0, "IDS_IMG_FLICKER_50"], [1, "IDS_IMG_FLICKER_60"], [2, "IDS_OFF"]]) },
        { key: "Transparent", label: "IDS_OSD_TRANSPARENT", kind: "check" },
        { key: "Covert", label: "IDS_OSD_COVERT", kind: "check" },
        { key: "ChnName2", label: "IDS_OSD_NAME2", kind: "input", maxBytes: 40, tooLong: "IDS_TEXT_TOO_LONG",
          show: function (obj) { return Number(obj.ChnName2Enable) === 1; } },
        { key: "ShowChnNameFlag2", label: "IDS_OSD_SHOW_NAME2", kind: "check",
          show: function (obj) { return Number(obj.ChnName2Enable) === 1; } },
        { key: "ShowMulitRowOsdFlag", label: "IDS_OSD_SHOW_ROWS", kind: "check", show: rowsOffered }
    ];
    for (var i = 0; i < kOsdLines; ++i)
        rows.push({ key: "MulitRowOsdContent." + i, label: "IDS_OSD_ROW", suffix: String(i + 1), kind: "input",
                    maxBytes: 64, tooLong: "IDS_TEXT_TOO_LONG", show: rowsOffered });
    return rows;
}
function rowsOffered(obj) {
    return Number(obj.ShowMulitRowOsdEnable) === 1;
}

// The overlay draws the name and the date-time where they stand; what it hands back are their positions.
var kOsdPlaces = [["ChnNamePos_X", "ChnNamePos_Y"], ["DateTimePos_X", "DateTimePos_Y"]];

CfgForm.fields({
    prefix: "ChnLive", pageId: "chn_live", page: 573, title: "IDS_CFGPAGE_CHN_LIVE",
    fields: osdRows(), live: true,
    overlay: {
        type: 3,
        toOverlay: function (obj) {
            return { ChnName: String((osdNamed(obj) ? obj.NewChName : obj.ChnName) || ""),
                     ChnNameFlag: obj.ChnNameFlag, ChnNamePos_X: obj.ChnNamePos_X, ChnNamePos_Y: obj.ChnNamePos_Y,
                     PreviewTimeFlag: obj.PreviewTimeFlag, TimeMode: obj.TimeMode,
                     DateTimePos_X: obj.DateTimePos_X, DateTimePos_Y: obj.DateTimePos_Y };
        },
        fromOverlay: function (obj, data) {
            for (var i = 0; i < kOsdPlaces.length; ++i) {
                var x = Number(data[kOsdPlaces[i][0]]), y = Number(data[kOsdPlaces[i][1]]);
                if (obj[kOsdPlaces[i][0]] === undefined || !isFinite(x) || !isFinite(y))
                    continue;
                obj[kOsdPlaces[i][0]] = Math.max(0, Math.min(704, Math.round(x)));
                obj[kOsdPlaces[i][1]] = Math.max(0, Math.min(576, Math.round(y)));
            }
        }
    }
});
