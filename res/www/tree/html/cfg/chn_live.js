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

// The overlay draws each text the channel shows at its position; what it hands back is the texts' positions.
var kOsdTexts = [
    { id: "name", x: "ChnNamePos_X", y: "ChnNamePos_Y", on: function (obj) { return Number(obj.ChnNameFlag) !== 0; },
      text: function (obj) { return osdNamed(obj) ? obj.NewChName : obj.ChnName; } },
    { id: "time", x: "DateTimePos_X", y: "DateTimePos_Y",
      on: function (obj) { return Number(obj.PreviewTimeFlag) !== 0; }, text: function () { return ""; } },
    { id: "name2", x: "ChnNamePosX2", y: "ChnNamePosY2",
      on: function (obj) { return Number(obj.ChnName2Enable) === 1 && Number(obj.ShowChnNameFlag2) !== 0; },
      text: function (obj) { return obj.ChnName2; } },
    { id: "rows", x: "MulitRowOsdPosX", y: "MulitRowOsdPosY",
      on: function (obj) { return rowsOffered(obj) && Number(obj.ShowMulitRowOsdFlag) !== 0; },
      text: function (obj) {
          var lines = Array.isArray(obj.MulitRowOsdContent) ? obj.MulitRowOsdContent : [];
          return lines.filter(function (l) { return !!l; }).join("\n");
      } }
];

CfgForm.fields({
    prefix: "ChnLive", pageId: "chn_live", page: 573, title: "IDS_CFGPAGE_CHN_LIVE",
    fields: osdRows(), live: true,
    overlay: {
        type: 3,
        toOverlay: function (obj) {
            var texts = [];
            for (var i = 0; i < kOsdTexts.length; ++i) {
                var t = kOsdTexts[i];
                if (obj[t.x] !== undefined && t.on(obj))
                    texts.push({ id: t.id, text: String(t.text(obj) || ""), x: Number(obj[t.x]), y: Number(obj[t.y]) });
            }
            return { texts: texts };
        },
        fromOverlay: function (obj, data) {
            var texts = Array.isArray(data.texts) ? data.texts : [];
            for (var i = 0; i < texts.length; ++i) {
                for (var k = 0; k < kOsdTexts.length; ++k) {
                    var t = kOsdTexts[k];
                    if (texts[i] && texts[i].id === t.id && isFinite(texts[i].x) && isFinite(texts[i].y)) {
                        obj[t.x] = Math.max(0, Math.min(704, Math.round(texts[i].x)));
                        obj[t.y] = Math.max(0, Math.min(576, Math.round(texts[i].y)));
                    }
                }
            }
        }
    }
});
