// The encoder's regions of interest: per stream 8 rectangles encoded at their own quality. The stream and the
// region are chosen above the fields; the picture shows the stream's regions, drawn or moved by dragging.
var kRoiRegions = 8;
var roiStream = 0;
var roiRegion = 0;
var kRoiStreams = { 0: "IDS_STREAM_MAIN", 1: "IDS_STREAM_SUB", 2: "IDS_STREAM_MOBILE" };

function roiStreams(obj) {
    return obj && Array.isArray(obj.data) ? obj.data : [];
}
// The chosen stream's regions, 8 entries made where the answer lacks them.
function roiList(obj) {
    var stream = roiStreams(obj)[roiStream];
    if (!stream || typeof stream !== "object")
        return null;
    if (!Array.isArray(stream.roi))
        stream.roi = [];
    for (var j = 0; j < kRoiRegions; ++j) {
        if (!stream.roi[j] || typeof stream.roi[j] !== "object")
            stream.roi[j] = { RoiSwitch: 0, IsAbsQp: 0, ROILevel: 0, ROIBgFrameRate: 0, Rect_x: 0, Rect_y: 0,
                              Rect_w: 0, Rect_h: 0 };
    }
    return stream.roi;
}

var roiForm = CfgForm.single({
    prefix: "ChnRoi", pageId: "chn_roi", page: 591, title: "IDS_CFGPAGE_CHN_ROI", live: true,
    scope: function (obj) {
        var list = roiList(obj);
        return list ? list[roiRegion] : null;
    },
    beforeRender: function () {
        fillRoiStreams();
    },
    fields: [
        { key: "RoiSwitch", label: "IDS_ROI_ON", kind: "check" },
        { key: "ROILevel", label: "IDS_ROI_LEVEL", kind: "number", min: 0, max: 255 },
        { key: "IsAbsQp", label: "IDS_ROI_ABSQP", kind: "check" },
        { key: "ROIBgFrameRate", label: "IDS_ROI_BG_FPS", kind: "number", min: 0, max: 255 },
        { key: "Rect_x", label: "IDS_ROI_X", kind: "number", min: 0, max: 704 },
        { key: "Rect_y", label: "IDS_ROI_Y", kind: "number", min: 0, max: 576 },
        { key: "Rect_w", label: "IDS_ROI_W", kind: "number", min: 0, max: 704 },
        { key: "Rect_h", label: "IDS_ROI_H", kind: "number", min: 0, max: 576 }
    ],
    overlay: {
        // Every region in its place (one switched off has no area to show); a drag redraws the chosen one.
        type: 8,
        toOverlay: function (target, form) {
            var list = roiList(form.object()) || [];
            var areas = [];
            for (var j = 0; j < list.length; ++j) {
                var shown = j === roiRegion || Number(list[j].RoiSwitch) !== 0;
                areas.push(shown ? { x: Number(list[j].Rect_x) || 0, y: Number(list[j].Rect_y) || 0,
                                     w: Number(list[j].Rect_w) || 0, h: Number(list[j].Rect_h) || 0 }
                                 : { x: 0, y: 0, w: 0, h: 0 });
            }
            return { max: kRoiRegions, areas: areas, current: roiRegion };
        },
        // A region drawn anew is switched on.
        fromOverlay: function (target, data) {
            var r = Array.isArray(data.areas) ? data.areas[roiRegion] : null;
            if (!r || !isFinite(r.x) || !isFinite(r.y) || !(r.w > 0) || !(r.h > 0))
                return;
            var rect = { Rect_x: Math.round(r.x), Rect_y: Math.round(r.y), Rect_w: Math.round(r.w), Rect_h: Math.round(r.h) };
            var moved = false;
            for (var key in rect) {
                if (rect.hasOwnProperty(key) && Number(target[key]) !== rect[key]) {
                    target[key] = rect[key];
                    moved = true;
                }
            }
            if (moved)
                target.RoiSwitch = 1;
        }
    }
});

// The stream and region choosers above the fields.
function roiChooser(form, suffix, textId, onPick) {
    var body = document.getElementById("ChnRoi_body");
    var table = document.getElementById("ChnRoi_choose");
    if (!table) {
        table = CfgForm.make("table", { id: "ChnRoi_choose", "class": "cfg_table" });
        body.insertBefore(table, document.getElementById("ChnRoi_fields"));
    }
    var tr = CfgForm.make("tr");
    var label = CfgForm.make("td", { "class": "cfg_label" });
    label.appendChild(CfgForm.labelled("label", { "for": "ChnRoi_" + suffix }, textId));
    var cell = CfgForm.make("td", { "class": "cfg_value" });
    var select = CfgForm.make("select", { id: "ChnRoi_" + suffix });
    select.onchange = function () {
        onPick(Number(select.value));
        form.render();
    };
    cell.appendChild(select);
    tr.appendChild(label);
    tr.appendChild(cell);
    table.appendChild(tr);
    return select;
}

function fillRoiStreams() {
    var select = document.getElementById("ChnRoi_stream");
    var streams = roiStreams(roiForm.object());
    select.innerHTML = "";
    for (var i = 0; i < streams.length; ++i) {
        var type = streams[i] ? streams[i].StreamType : i;
        var label = kRoiStreams[type] ? CfgForm.text(kRoiStreams[type]) : String(type);
        select.appendChild(CfgForm.make("option", { value: String(i) }, label));
    }
    if (roiStream >= streams.length)
        roiStream = 0;
    select.value = String(roiStream);
    document.getElementById("ChnRoi_region").value = String(roiRegion);
}

if (roiForm) {
    roiChooser(roiForm, "stream", "IDS_ROI_STREAM", function (v) { roiStream = v; });
    var roiRegions = roiChooser(roiForm, "region", "IDS_ROI_REGION", function (v) { roiRegion = v; });
    for (var j = 0; j < kRoiRegions; ++j)
        roiRegions.appendChild(CfgForm.make("option", { value: String(j) }, String(j + 1)));
}
