// Privacy masks of a channel: the switch, and the mask rectangles the channel offers, each switched on or off
// and drawn by dragging on its picture (in the 704 x 576 frame the device keeps them in). A channel masked by a block grid, or in a mode this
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
        // The overlay draws the areas that are on; a rectangle dragged beyond them takes the next area that is
        // off. coverSlots maps the overlay's areas to the channel's.
        toOverlay: function (obj, form) {
            var areas = [];
            var count = coverRects(obj) ? coverCount(obj) : 0;
            form.coverSlots = [];
            for (var k = 0; k < count; ++k) {
                var a = obj.VideoCoverArea[k];
                if (a && Number(a.CoverSwitch) !== 0) {
                    form.coverSlots.push(k);
                    areas.push({ x: Number(a.x) || 0, y: Number(a.y) || 0, w: Number(a.w) || 0, h: Number(a.h) || 0 });
                }
            }
            return { max: count, areas: areas };
        },
        fromOverlay: function (obj, data, form) {
            if (!coverRects(obj) || !Array.isArray(data.areas))
                return;
            var count = coverCount(obj);
            var slots = (form.coverSlots || []).slice();
            for (var i = 0; i < data.areas.length; ++i) {
                var r = data.areas[i];
                if (i >= slots.length) {
                    var free = -1;
                    for (var k = 0; k < count && free < 0; ++k) {
                        var a = obj.VideoCoverArea[k];
                        if (slots.indexOf(k) < 0 && (!a || Number(a.CoverSwitch) === 0))
                            free = k;
                    }
                    if (free < 0)
                        break;
                    slots.push(free);
                }
                if (!r || !isFinite(r.x) || !isFinite(r.y) || !(r.w > 0) || !(r.h > 0))
                    continue;
                if (!obj.VideoCoverArea[slots[i]] || typeof obj.VideoCoverArea[slots[i]] !== "object")
                    obj.VideoCoverArea[slots[i]] = {};
                var area = obj.VideoCoverArea[slots[i]];
                area.x = Math.round(r.x);
                area.y = Math.round(r.y);
                area.w = Math.round(r.w);
                area.h = Math.round(r.h);
                area.CoverSwitch = 1;
            }
            form.coverSlots = slots;
        }
    }
});
