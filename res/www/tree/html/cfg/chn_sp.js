// Privacy masks of a channel: the switch, and the mask rectangles the channel offers, drawn by dragging on its
// picture (in the 704 x 576 frame the device keeps them in). A channel masked by a block grid, or in a mode this
// form does not know, keeps its mask area as it came; so do the mosaic rectangles.
var kMaxCovers = 8;
function coverRects(obj) {
    return Number(obj.ShelterMode) === 0 && Array.isArray(obj.VideoCoverArea);
}
// How many rectangles the channel offers, at most the 8 the element holds.
function coverCount(obj) {
    var n = Number(obj.VideoCoverNum);
    return isNaN(n) ? 0 : Math.max(0, Math.min(n, kMaxCovers, obj.VideoCoverArea.length));
}
function coverRows() {
    var rows = [
        { key: "VideoCoverSwitch", label: "IDS_COVER_ON", kind: "check" },
        { key: "mosaicLevel", label: "IDS_COVER_MOSAIC", kind: "number", min: 0, max: 255 }
    ];
    for (var k = 0; k < kMaxCovers; ++k) {
        rows.push({ key: "VideoCoverArea." + k + ".CoverSwitch", label: "IDS_COVER_AREA", suffix: String(k + 1),
                    kind: "check", show: areaShown(k) });
    }
    return rows;
}
function areaShown(k) {
    return function (obj) {
        return coverRects(obj) && k < coverCount(obj);
    };
}
CfgForm.fields({
    prefix: "ChnSp", pageId: "chn_sp", page: 509, title: "IDS_CFGPAGE_CHN_SP", live: true,
    fields: coverRows(),
    overlay: {
        type: 5,
        toOverlay: function (obj) {
            var rects = [];
            var count = coverRects(obj) ? coverCount(obj) : 0;
            for (var k = 0; k < count; ++k) {
                var a = obj.VideoCoverArea[k] || {};
                rects.push({ x: Number(a.x) || 0, y: Number(a.y) || 0, w: Number(a.w) || 0, h: Number(a.h) || 0,
                             on: Number(a.CoverSwitch) !== 0 ? 1 : 0 });
            }
            return { rects: rects, max: count };
        },
        // A drawn rectangle switches its area on; one cleared on the overlay switches it off.
        fromOverlay: function (obj, data) {
            if (!coverRects(obj) || !Array.isArray(data.rects))
                return;
            var count = coverCount(obj);
            for (var k = 0; k < count; ++k) {
                var r = data.rects[k];
                if (!obj.VideoCoverArea[k] || typeof obj.VideoCoverArea[k] !== "object")
                    obj.VideoCoverArea[k] = {};
                var area = obj.VideoCoverArea[k];
                if (!r || !isFinite(r.x) || !isFinite(r.y) || !(r.w > 0) || !(r.h > 0)) {
                    area.CoverSwitch = 0;
                    continue;
                }
                area.x = Math.round(r.x);
                area.y = Math.round(r.y);
                area.w = Math.round(r.w);
                area.h = Math.round(r.h);
                area.CoverSwitch = r.on === undefined || r.on ? 1 : 0;
            }
        }
    }
});
