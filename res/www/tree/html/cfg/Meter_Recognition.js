// Reading a dial meter on the selected channel: the region it lies in, drawn over the live picture, and how
// its scale turns the pointer's angle into a value.
(function () {
    "use strict";

    var kLimit = 2147483647;

    function number(key, label, min, max) {
        return { key: key, label: label, kind: "number", min: min, max: max };
    }

    CfgForm.fields({
        prefix: "Meter", pageId: "Meter_Recognition", page: 724, title: "IDS_CFGPAGE_METER_RECOGNITION", live: true,
        fields: [
            { key: "Enable", label: "IDS_METER_ON", kind: "check" },
            number("left", "IDS_METER_LEFT", 0, 704),
            number("top", "IDS_METER_TOP", 0, 576),
            number("width", "IDS_METER_WIDTH", 0, 704),
            number("height", "IDS_METER_HEIGHT", 0, 576),
            number("begangle", "IDS_METER_BEGIN_ANGLE", -360, 360),
            number("anglescale", "IDS_METER_ANGLE_SCALE", -kLimit, kLimit),
            number("initv", "IDS_METER_INITIAL", -kLimit, kLimit),
            number("valuescale", "IDS_METER_VALUE_SCALE", -kLimit, kLimit)
        ],
        overlay: {
            type: 11,
            toOverlay: function (obj) {
                return { max: 1, current: 0, areas: [{ x: Number(obj.left) || 0, y: Number(obj.top) || 0,
                                                       w: Number(obj.width) || 0, h: Number(obj.height) || 0 }] };
            },
            fromOverlay: function (obj, data) {
                var a = Array.isArray(data.areas) ? data.areas[0] : null;
                if (!a || !isFinite(a.x) || !isFinite(a.y) || !(a.w > 0) || !(a.h > 0))
                    return;
                obj.left = Math.round(a.x);
                obj.top = Math.round(a.y);
                obj.width = Math.round(a.w);
                obj.height = Math.round(a.h);
            }
        }
    });
}());
