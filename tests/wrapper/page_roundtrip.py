#!/usr/bin/env python3
"""Parameter pages against the structures they read: devsim is seeded with every byte different, each page is
queried through kxwrap-cli, every key of its answer must be paramstore.py's reading of its field, and the
answer saved back must leave the stored bytes as they were, but for the page's own asymmetries listed below.

  page_roundtrip.py DEVSIM KXWRAP_CLI PAGE...     (PAGE: a row of the table, or "all")

A page the build does not serve fails: its query answers an error code.
"""
import json
import math
import os
import signal
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PARAMSTORE = os.path.join(HERE, "..", "..", "tools", "devsim", "params", "paramstore.py")
CHANNELS = 3
PASSWORD = "Secret-42"


def index_key(name):
    """A key the page writes as the element's position."""
    return (name, lambda decoded, index: index)


def set_bytes(offset, width, value, why):
    """The save writes value into the field at offset of every element, whatever it held."""
    def apply(buf):
        buf[offset:offset + width] = value.to_bytes(width, "little")
    return (why, apply)


def cells(offset, day_stride, slot_stride, width, rule, why):
    """The save rewrites each cell of a week grid (7 days x 48 slots) by rule(cell value) -> new value."""
    def apply(buf):
        for day in range(7):
            for slot in range(48):
                at = offset + day * day_stride + slot * slot_stride
                cell = int.from_bytes(buf[at:at + width], "little")
                buf[at:at + width] = rule(cell).to_bytes(width, "little")
    return (why, apply)


def zeroed(offset, width, why):
    """The save sends bytes offset..offset+width as zeros: the page rebuilds its structure from the request."""
    def apply(buf):
        buf[offset:offset + width] = bytes(width)
    return (why, apply)


def stream_summary(key, stream):
    """A stream's one-line summary when its flag bit is set, else 0."""
    def value(d, index):
        if not d["StreamFlags"] & (1 << stream):
            return 0
        return "%d x %d,%dFps,%dKbps" % (d["Width"][stream], d["Height"][stream], d["Fps"][stream],
                                         d["Bitrate"][stream])
    return (key, value)


ENCODING_ABSENT = {
    "main": {"VideoSwitch", "AudioEncType"},
    "sub": {"AMRSwitch", "SoleResolutionMode", "AudioEncType"},
    "mobile": {"AMRSwitch", "SoleResolutionMode"},
}
IPC_KIND_BITS = 0b10000111
# The analytics schedule's kinds in the record schedule block, which the record pages do not show.
ANALYTICS_KINDS = {"IntelligentByte", "AI_FD", "AI_PD"}
RECORD_PLAN_KEYS = {"SmartScheduleEnable", "ScheduleMode", "onlySDexit", "PageBit", "SmartNormalResolution",
                    "SmartAlarmResolution", "SmartNormalHour", "SmartAlarmHour", "SubNormalHour", "SubMotionHour",
                    "Normal", "Motion", "Alarm", "Pir", "Sound"}


def analytics_days(kind):
    """The analytics page's "Intelligent" days: the kind's masks under the keys "IntelligentLow"/"IntelligentHi"."""
    def value(d, index):
        return [{"IntelligentLow": day.get("IntelligentLow", day.get("IntelligentLo")),
                 "IntelligentHi": day["IntelligentHi"]} for day in d[kind]]
    return ("Intelligent", value)
STRUCT_SIZE_136 = ("StructSize", lambda d, i: 136)


def rect_view(d, index):
    """The rectangle view of the detection area: the same bytes as its grid view."""
    area = bytes(d["BlockRegion"])
    def i16(at):
        return int.from_bytes(area[at:at + 2], "little", signed=True)
    return {"MotionNum": list(area[0:4]),
            "Rect": [{"x": i16(4 + 8 * n), "y": i16(6 + 8 * n), "w": i16(8 + 8 * n), "h": i16(10 + 8 * n)}
                     for n in range(4)],
            "Sensitivities": list(area[36:40])}


def rules(key):
    """Detection rules as objects; one whose first coordinate is negative is not in use and reads as zeros."""
    def value(d, index):
        r = d[key]
        return [{"x1": 0, "y1": 0, "x2": 0, "y2": 0} if x1 < 0 else {"x1": x1, "y1": y1, "x2": x2, "y2": y2}
                for x1, y1, x2, y2 in zip(r["x1"], r["y1"], r["x2"], r["y2"])]
    return (key, value)


RULE_DERIVED = [index_key("ch"), rules("RuleRect"), rules("RuleLine"),
                ("AlarmOutManagerEx", lambda d, i: [d["AlarmOutManagerEx"][32 * r:32 * r + 32] for r in range(3)])]


ALARM_OUTPUTS = 2
# The detection pages: both area views, as many alarm outputs as the login says, the 3 x 32 output rows.
DETECTION_DERIVED = [index_key("ch"), ("RectRegion", rect_view),
                     ("AlarmOutManager", lambda d, i: d["AlarmOutManager"][:ALARM_OUTPUTS]),
                     ("AlarmOutManagerEx", lambda d, i: [d["AlarmOutManagerEx"][32 * r:32 * r + 32] for r in range(3)])]

def round4(v):
    """What the pages answer for a stored single: rounded to 4 decimals, halves away from zero."""
    return math.floor((v + 0.00005) * 10000 + (0.0000001 if v >= 0 else -0.0000001)) / 10000


def real_answer(key):
    """A single as the page answers it: null when it is no finite number."""
    return (key, lambda d, i: round4(d[key]) if math.isfinite(d[key]) else None)


def reals_rounded(offsets):
    """The save stores each finite single as the single nearest to its 4-decimal answer."""
    def apply(buf):
        for at in offsets:
            v = struct.unpack_from("<f", buf, at)[0]
            if math.isfinite(v) and abs(round4(v)) <= 3.4028234663852886e38:
                struct.pack_into("<f", buf, at, round4(v))
    return ("tuning values go back as their 4-decimal answer", apply)


def capped_count(buf):
    if struct.unpack_from("<i", buf, 8)[0] > 16:
        struct.pack_into("<i", buf, 8, 16)


def perimeter_lines(d, i):
    """Lines whose start x is negative are not in use: answered as zeros."""
    lines = d["RuleLine"]
    return [{"x1": 0, "y1": 0, "x2": 0, "y2": 0} if lines["x1"][k] < 0 else
            {"x1": lines["x1"][k], "y1": lines["y1"][k], "x2": lines["x2"][k], "y2": lines["y2"][k]}
            for k in range(32)]


def polygon(d, i):
    n = min(d["totalPoints"], 16)
    return [{"x": d["points"]["x"][k], "y": d["points"]["y"][k]} for k in range(n)]


PERIMETER_DERIVED = [index_key("ch"), ("RuleLine", perimeter_lines),
                     ("AlarmOutManagerEx", lambda d, i: [d["AlarmOutManagerEx"][32 * r:32 * r + 32] for r in range(3)])]
INTRUSION_REALS = {"imgResizeFactor": 140, "minPersonConf": 144, "minOverlapRatio": 168, "pesRectRatio": 172,
                   "pesRectMaxRatio": 176, "footRectRatioFrom": 180, "footRectRatioTo": 184}
RED_MANTLE_REALS = {k: 8 + 4 * n for n, k in enumerate(
    ["fImgResizeFactor", "minCircleConf", "filterSeconds", None, None, "bgsUpdateSecondsSlow", "bgsUpdateSecondsFast",
     "fDetectRatioFixed", "fDetectRatioLosted", "fDetectRatioOcclusion", "fDetectRatioNonOcclusion",
     "vanishKeepSeconds", "toFixKeepSeconds", "occlusionKeepSeconds", "toMonitorWaitSeconds", "reinitWaitSeconds"])
    if k}


def rule_corners(key, per_member):
    """Rule lists of 32 {x1, y1, x2, y2}: a negative corner answered as 0 on its own (per_member), or every
    corner of a rule whose x1 is negative answered as 0."""
    def value(d, index):
        c = d[key]
        out = []
        for k in range(32):
            rule = {m: c[m][k] for m in ("x1", "y1", "x2", "y2")}
            if per_member:
                rule = {m: max(v, 0) for m, v in rule.items()}
            elif rule["x1"] < 0:
                rule = {m: 0 for m in rule}
            out.append(rule)
        return out
    return (key, value)


def rules_saved(offset, per_member, why):
    """The save writes back the rules as answered: the corners answered as 0 become 0."""
    def apply(buf):
        for k in range(32):
            at = offset + 8 * k
            corners = [int.from_bytes(buf[at + 2 * m:at + 2 * m + 2], "little", signed=True) for m in range(4)]
            if per_member:
                corners = [max(v, 0) for v in corners]
            elif corners[0] < 0:
                corners = [0, 0, 0, 0]
            for m, v in enumerate(corners):
                buf[at + 2 * m:at + 2 * m + 2] = v.to_bytes(2, "little", signed=True)
    return (why, apply)


OUTPUT_ROWS = ("AlarmOutManagerEx", lambda d, i: [d["AlarmOutManagerEx"][32 * r:32 * r + 32] for r in range(3)])


# One row per page: the numbers it reads (seeded), its exchanges (a query and the save type that takes its
# answer back; channel: the element the objects of a one-channel query stand for, "main" for a page of one
# main structure), where each key comes from, the layout keys its objects never carry, and per number the
# bytes its save changes on purpose. elements: the elements seeded and answered (default CHANNELS);
# position: the element object n stands for, where the page orders them otherwise.
PAGES = {
    "508": {
        "message": 508,
        "name": "VideoSet",
        "numbers": [508],
        "exchanges": [({"type": 1000}, 2000, None)],
        "absent": {"RestoreDefaults", "ColorMode", "LoadBalancing"},
    },
    "715": {
        "message": 715,
        "name": "LiveParam",
        "numbers": [715],
        # No save of every channel: type 2000 succeeds without the device, so the bytes stay.
        "exchanges": [({"type": 900, "data": ""}, 2000, None), ({"type": 1}, 1, 1), ({"type": 2}, 2, 2)],
        "derived": [index_key("chn")],
        "absent": {"OperBtn", "SnapFlag"},
    },
    "505": {
        "message": 505,
        "name": "SysParamUSer",
        "numbers": [505],
        # devsim checks logins against the first account's password.
        "seed_sets": [(505, 0, "c32Password", PASSWORD)],
        "exchanges": [({"type": 1000}, 2000, None)],
        # Passwords leave the page only as masks; the save sent back unchanged keeps their bytes.
        "derived": [index_key("ch"),
                    ("Password", lambda decoded, index: "********"),
                    ("Password2", lambda decoded, index: "********"),
                    ("c32Password", lambda decoded, index: "*************" if decoded["c32Password"] else ""),
                    ("IsHavePsw", lambda decoded, index: 1 if decoded["c32Password"] else 0),
                    ("bChangedPsw", lambda decoded, index: 0)],
        "absent": set(),
    },
    "570": {
        "message": 570,
        "name": "MainEncode",
        "numbers": [570],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch")],
        # AudioEncType is read by the save only: absent from the answer, it keeps its byte.
        "absent": ENCODING_ABSENT["main"],
    },
    "571": {
        "message": 571,
        "name": "SubEncode",
        "numbers": [571],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch")],
        "absent": ENCODING_ABSENT["sub"],
    },
    "572": {
        "message": 572,
        "name": "MobileEncode",
        "numbers": [572],
        "devsim": ["--devinfo", "167=02"],  # the video standard of the login answer
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch"), ("TvSystem", lambda d, i: 2)],
        "absent": ENCODING_ABSENT["mobile"],
    },
    "572area": {
        "message": 572,
        "name": "MobileEncode in area mode",
        "numbers": [704],
        "devsim": ["--devinfo", "416=10000000", "--devinfo", "167=01"],  # PageControl bit 4: area streams
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch"), ("TvSystem", lambda d, i: 1)],
        "absent": set(),
    },
    "815": {
        "message": 815,
        "name": "AlarmEncode",
        "numbers": [570, 815],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch")],
        "nested": {"AlarmStream": 815},
        "absent": ENCODING_ABSENT["main"],
    },
    "519": {
        "message": 519,
        "name": "RecConfig",
        "numbers": [519],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch")],
        "main": True,
        "absent": set(),
    },
    "520": {
        "message": 520,
        "name": "RecPlan",
        "numbers": [520],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch")],
        "absent": {"Sound"} | ANALYTICS_KINDS,
        # The seeded SmartScheduleEnable is not 0, so the page's smart flag is set and saved as 1.
        "saved": {520: [set_bytes(136, 1, 1, "SmartScheduleEnable: the save writes the page's smart flag")]},
    },
    "160825": {
        "message": 160825,
        "name": "RecPlanIPC",
        "numbers": [520],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch")],
        "absent": {"SmartScheduleEnable", "ScheduleMode", "onlySDexit", "PageBit", "SmartNormalResolution",
                   "SmartAlarmResolution", "SmartNormalHour", "SmartAlarmHour", "SubNormalHour", "SubMotionHour",
                   "Intelligent"} | ANALYTICS_KINDS,
        # The save reads a flat shape ("NormalLo": [7 numbers]...); the query's nested arrays read as 0.
        "saved": {520: [cells(348, 48, 1, 1, lambda c: c & ~IPC_KIND_BITS,
                              "byte grid bits 0-2 and 7: the nested shape saved back reads as no slot"),
                        cells(732, 192, 4, 4, lambda c: c & ~0x40,
                              "word grid bit 6: the nested shape saved back reads as no slot")]},
    },
    "522": {
        "message": 522,
        "name": "IntelligentPlan",
        "numbers": [520],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch"), analytics_days("Intelligent")],
        "absent": RECORD_PLAN_KEYS | {"IntelligentByte"},
    },
    "522byte": {
        "message": 522,
        "name": "IntelligentPlan on a device keeping it in the byte grid",
        "numbers": [520],
        "devsim": ["--kind", "hdvr"],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch"), analytics_days("IntelligentByte")],
        "absent": RECORD_PLAN_KEYS | {"IntelligentByte"},
    },
    "826": {
        "message": 826,
        "name": "IntelligentNewUser",
        "numbers": [826],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch"),
                    ("Rect", lambda d, i: {"x": d["RectX"], "y": d["RectY"], "w": d["RectW"], "h": d["RectH"]})],
        "absent": {"RectX", "RectY", "RectW", "RectH"},
    },
    "708": {
        "message": 708,
        "name": "ShowIntell",
        "numbers": [708],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch")],
        "absent": set(),
    },
    "585": {
        "message": 585,
        "name": "RecPlanSmart",
        "numbers": [585],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch")],
        "absent": set(),
        "saved": {585: [cells(8, 48, 1, 1, lambda c: 0x3F if c & 1 else 0,
                              "Smart: the save writes 0x3F for a slot on and 0 for one off")]},
    },
    "866": {
        "message": 866,
        "name": "FtpPlan",
        "numbers": [866],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch")],
        "absent": set(),
    },
    "587": {
        "message": 587,
        "name": "ImgCtrl",
        "numbers": [587],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch")],
        "absent": set(),
    },
    "702": {
        "message": 702,
        "name": "RecInfo",
        "numbers": [702],
        # No save of its own: type 2000 succeeds without the device.
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch"), index_key("ChnNo"),
                    ("Resolution", lambda d, i: "%d x %d" % (d["Resolution"]["width"], d["Resolution"]["height"]))],
        "absent": {"ChnPresent"},
    },
    "701": {
        "message": 701,
        "name": "ChnInfo",
        "numbers": [701],
        # No save of its own: type 2000 succeeds without the device.
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch"), index_key("ChnNo")] + [stream_summary(key, s) for s, key in
                                                            enumerate(("Mainstream", "Substream", "Mobilestream"))],
        "absent": {"ChnPresent", "StreamFlags", "Width", "Height", "Bitrate", "Fps"},
    },
    "597": {
        "message": 597,
        "name": "AnalogCh",
        "numbers": [597],
        "devsim": ["--devinfo", "245=%02x" % CHANNELS],  # every channel analogue
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch")],
        "absent": set(),
    },
    "573": {
        "message": 573,
        "name": "ChLive",
        "numbers": [573],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch"),
                    ("ColorArr", lambda d, i: [d["ColorArr"][4 * k:4 * k + 4] for k in range(4)])],
        "absent": set(),
    },
    "503": {
        "message": 503,
        "name": "SysInfHdd",
        "numbers": [503],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [("HddTotalSize", lambda d, i: (d["HddTotalSize"] >> 10) & 0xFFFFFFFF),
                    ("HddFreeSize", lambda d, i: (d["HddFreeSize"] >> 10) & 0xFFFFFFFF)],
        "main": True,
        "absent": set(),
    },
    "805": {
        "message": 805,
        "name": "DunmoCloSto",
        "numbers": [805],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch"), ("Dropboxtoken", lambda d, i: "********")],
        "main": True,
        "absent": set(),
    },
    "598": {
        "message": 598,
        "name": "CaptureSet",
        "numbers": [598],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch")],
        "absent": set(),
    },
    "599": {
        "message": 599,
        "name": "CaptureJh",
        "numbers": [599],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch")],
        "absent": set(),
        "saved": {599: [cells(8, 48, 1, 1, lambda c: c & 0x8F,
                              "slot bits 4-6: no trigger owns them, every save clears them")]},
    },
    "592": {
        "message": 592,
        "name": "LensShade",
        "numbers": [592],
        "devsim": ["--devinfo", "169=05"],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [("AlarmOutManager", lambda d, i: d["AlarmOutManager"][:5])],
        "absent": set(),
    },
    "714": {
        "message": 714,
        "name": "UserAF",
        "numbers": [714],
        "exchanges": [({"type": 1000}, 2000, None), ({"type": 1}, 1, 1)],
        "derived": [index_key("chn")],
        "absent": set(),
    },
    "582": {
        "message": 582,
        "name": "AlarmBlock",
        "numbers": [582],
        "exchanges": [({"type": 1000}, 2000, "main")],
        "absent": set(),
    },
    "517": {
        "message": 517,
        "name": "AlarmAbnormity",
        "numbers": [517],
        "elements": 6,
        "devsim": ["--devinfo", "169=05"],
        "exchanges": [({"type": 1000}, 2000, None)],
        "position": lambda n: {0: 2, 2: 0}.get(n, n),
        "derived": [("ch", lambda d, i: {0: 2, 2: 0}.get(i, i)),
                    ("StructSize", lambda d, i: 128),
                    ("AlarmOutManager", lambda d, i: d["AlarmOutManager"][:5]),
                    ("AlarmOutManagerEx", lambda d, i: [d["AlarmOutManagerEx"][r * 32:r * 32 + 32]
                                                        for r in range(3)])],
        "absent": set(),
    },
    "589": {
        "message": 589,
        "name": "ProManage",
        "numbers": [589],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch")],
        "absent": set(),
    },
    "518": {
        "message": 518,
        "name": "AlarmIO",
        "numbers": [518],
        "devsim": ["--devinfo", "169=05"],  # five alarm outputs
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch"), STRUCT_SIZE_136, ("AlarmOutManager", lambda d, i: d["AlarmOutManager"][:5])],
        "absent": set(),
    },
    "518one": {
        "message": 518,
        "name": "AlarmIO with one alarm output",
        "numbers": [518],
        "devsim": ["--devinfo", "169=01"],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch"), STRUCT_SIZE_136],
        # One output is driven by AlarmOut alone: no per-output key, its byte kept.
        "absent": {"AlarmOutManager"},
    },
    "531": {
        "message": 518,
        "name": "AlarmIO of an IP camera",
        "numbers": [531],
        "devsim": ["--kind", "ipc", "--devinfo", "169=14"],  # 20 outputs: the element holds 16
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch"), STRUCT_SIZE_136],
        "absent": set(),
    },
    "808": {
        "message": 808,
        "name": "AlarmNewIO",
        "numbers": [808],
        "exchanges": [({"type": 1000}, 2000, None)],
        # The answer is group 0 of each input and row 0 of each PTZ table.
        "derived": [("AlarmOutManager", lambda d, i: [d["AlarmOutManager"][r * 32:(r + 1) * 32] for r in range(3)]),
                    ("AlarmLinkPtzEnable", lambda d, i: d["AlarmLinkPtzEnable"][:32])]
                   + [(k, (lambda k: lambda d, i: d[k][:256])(k))
                      for k in ("LinkagePtzPresetIndex", "LinkagePtzPatrolIndex", "LinkagePtzPatternIndex",
                                "LinkagePtzMode")],
        "absent": {k + g for g in ("1", "2") for k in (
            "IoAlarmSet", "AlarmOutTime", "BuzzerMooTime", "RecordDelayTime", "Record", "LinkFlag", "RecordChannel",
            "AlarmOutManager", "AlarmOut")},
    },
    "810": {
        "message": 810,
        "name": "ORVAReport",
        "numbers": [810],
        "exchanges": [({"type": 1000}, 2000, "main")],
        "absent": set(),
    },
    "728": {
        "message": 728,
        "name": "KXPushSubscription",
        "numbers": [728],
        "exchanges": [({"type": 1000}, 2000, "main")],
        "absent": set(),
        # Built afresh by every save: the bytes no key covers go as zeros.
        "saved": {"main": [zeroed(4, 6, "bytes 4-9"), zeroed(16, 60, "bytes 16-75"),
                           zeroed(268, 352, "bytes 268-619")]},
    },
    "818": {
        "message": 818,
        "name": "IOAlarmManage",
        "numbers": [818],
        "exchanges": [({"type": 1000}, 2000, "main")],
        "absent": set(),
    },
    "838": {
        "message": 838,
        "name": "FloodLight",
        "numbers": [838],
        # Channel 1's area holds rectangles: its save writes that view alone.
        "seed_sets": [(838, 1, "MbRow", 202)],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch"), ("RectRegion", rect_view)],
        "absent": set(),
        "saved": {838: [cells(16, 48, 1, 1, lambda c: c & 1, "a slot counts by bit 0; the save writes it as 0 or 1")]},
    },
    "861": {
        "message": 861,
        "name": "SoundAlarm",
        "numbers": [861],
        "devsim": ["--devinfo", "169=05"],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch"), ("AlarmOutManager", lambda d, i: d["AlarmOutManager"][:5])],
        "absent": set(),
        "saved": {861: [cells(24, 48, 1, 1, lambda c: c & 1, "a slot counts by bit 0; the save writes it as 0 or 1")]},
    },
    "861noout": {
        "message": 861,
        "name": "SoundAlarm without alarm outputs",
        "numbers": [861],
        "devsim": ["--devinfo", "169=00"],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch")],
        "absent": {"AlarmOutManager"},
        "saved": {861: [cells(24, 48, 1, 1, lambda c: c & 1, "a slot counts by bit 0; the save writes it as 0 or 1")]},
    },
    "516": {
        "message": 516,
        "name": "AlarmMotion",
        "numbers": [516],
        "devsim": ["--devinfo", "169=%02x" % ALARM_OUTPUTS],
        # Channel 1's area holds rectangles: its save writes that view alone.
        "seed_sets": [(516, 1, "MbRow", 200)],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": DETECTION_DERIVED,
        "absent": set(),
    },
    "723": {
        "message": 723,
        "name": "AlarmPIR",
        "numbers": [723],
        "devsim": ["--devinfo", "169=%02x" % ALARM_OUTPUTS],
        "seed_sets": [(723, 1, "MbRow", 201)],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": DETECTION_DERIVED + [
            ("DetectArea", lambda d, i: [{"x": x, "y": y} for x, y in zip(d["DetectArea"]["x"], d["DetectArea"]["y"])])],
        "absent": set(),
    },
    "510": {
        "message": 510,
        "name": "SysParamPTZ",
        "numbers": [510],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch"), ("StructSize", lambda d, i: 1300)],
        # Cruise times and tours are the one-channel exchange's.
        "absent": {"ChnCruiseTime"} | {f"Tour{t}" for t in range(8)},
    },
    "510one": {
        "message": 510,
        "name": "SysParamPTZ one channel",
        "numbers": [510],
        "exchanges": [({"type": 1}, 1, 1), ({"type": 2}, 2, 2)],
        "derived": [index_key("ch"),
                    ("Tour", lambda d, i: [[{k: d[f"Tour{t}"][k][p] for k in ("preset", "speed", "delay", "reservel")}
                                            for p in range(32)] for t in range(8)])],
        "absent": {"Protocol", "Baudrate", "DataBit", "StopBit", "Check", "EnablePtzCruise", "FocusMode", "SignalType",
                   "Number"} | {f"Tour{t}" for t in range(8)},
    },
    "868": {
        "message": 868,
        "name": "PtzSchedule",
        "numbers": [868],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch")],
        "absent": set(),
        "saved": {868: [cells(8, 192, 4, 4, lambda c: c & 0xFF, "a slot word holds the eight task bits, the rest 0")]},
    },
    "716": {
        "message": 716,
        "name": "AlarmPlan",
        "numbers": [716],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch")],
        "absent": set(),
    },
    "578": {
        "message": 578,
        "name": "EmailPlan",
        "numbers": [578],
        "main": True,
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch")],
        "absent": set(),
        "saved": {"main": [cells(4, 48, 1, 1, lambda c: c & 1, "a general event slot counts by bit 0; the save writes it as 0 or 1")]},
    },
    "814": {
        "message": 814,
        "name": "AlarmPtz",
        "numbers": [814],
        # The channel objects sit under "AllChData" beside the preset table, which the save never sends.
        "list_key": "AllChData",
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch")],
        "absent": set(),
    },
    "705": {
        "message": 705,
        "name": "HumanDetection",
        "numbers": [705],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": RULE_DERIVED,
        "absent": set(),
    },
    "706": {
        "message": 706,
        "name": "FaceDetection",
        "numbers": [706],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": RULE_DERIVED,
        "absent": set(),
    },
    "817": {
        "message": 817,
        "name": "VarnethFD",
        "numbers": [817],
        "exchanges": [({"type": 1000}, 2000, None)],
        "absent": set(),
    },
    "566": {
        "message": 566,
        "name": "PerimeterLine",
        "numbers": [566],
        # Line 1 in use with negative members, line 2 not in use (its bytes are kept when sent back as zeros).
        "seed_sets": [(566, 1, "RuleLine.x1", "[5," + "-1," * 30 + "-1]"), (566, 1, "RuleLine.y1", "[-3" + ",7" * 31 + "]")],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": PERIMETER_DERIVED,
        "absent": set(),
    },
    "703": {
        "message": 703,
        "name": "PerimeterZone",
        "numbers": [703],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": PERIMETER_DERIVED,
        "absent": set(),
    },
    "725": {
        "message": 725,
        "name": "IntrusionDetection",
        "numbers": [725],
        # Channel 0 uses 3 points, channel 1 none, channel 2 claims 17 and is read as 16.
        "seed_sets": [(725, 0, "totalPoints", 3), (725, 1, "totalPoints", 0), (725, 2, "totalPoints", 17),
                      (725, 0, "minPersonConf", "0.3"), (725, 1, "minPersonConf", "0.12345"),
                      (725, 2, "minPersonConf", "-0.00005")],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch"), ("totalPoints", lambda d, i: min(d["totalPoints"], 16)), ("points", polygon)]
                   + [real_answer(k) for k in INTRUSION_REALS],
        "absent": set(),
        "saved": {725: [reals_rounded(INTRUSION_REALS.values())]
                  + [("a count above 16 is saved as 16", capped_count)]},
    },
    "726": {
        "message": 726,
        "name": "RedMantleDetection",
        "numbers": [726],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch")] + [real_answer(k) for k in RED_MANTLE_REALS],
        "absent": set(),
        "saved": {726: [reals_rounded(RED_MANTLE_REALS.values())]},
    },
    "568": {
        "message": 568,
        "name": "GoodsLostLegacy",
        "numbers": [568],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch"), rule_corners("RuleRect", True), OUTPUT_ROWS],
        "absent": set(),
        "saved": {568: [rules_saved(40, True, "a negative corner is answered, and so saved back, as 0")]},
    },
    "707": {
        "message": 707,
        "name": "PeopleCrossCounting",
        "numbers": [707],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch"), rule_corners("RuleLine", False), OUTPUT_ROWS],
        "absent": set(),
        "saved": {707: [rules_saved(32, False, "a line whose x1 is negative is answered, and so saved back, as zeros")]},
    },
    "724": {
        "message": 724,
        "name": "TypeMeterRecognition",
        "numbers": [724],
        "exchanges": [({"type": 1000}, 2000, None)],
        "derived": [index_key("ch")],
        "absent": set(),
    },
}


class Failed(Exception):
    pass


def paramstore(*args):
    out = subprocess.run([sys.executable, PARAMSTORE, *map(str, args)], capture_output=True, text=True)
    if out.returncode != 0:
        raise Failed(f"paramstore.py {' '.join(map(str, args))}: {out.stderr.strip()}")
    return out.stdout


def decoded(store, number, channel):
    return json.loads(paramstore("decode", store, number, channel))


def stored_bytes(store):
    with open(store, encoding="utf-8") as f:
        params = json.load(f)["params"]
    return {n: (bytearray.fromhex(e["struct"]), [bytearray.fromhex(x) for x in e["elements"]])
            for n, e in params.items()}


class Devsim:
    def __init__(self, devsim, folder, store, extra):
        self.port_file = os.path.join(folder, "port")
        env = dict(os.environ, DEVSIM_PASSWORD=PASSWORD)
        self.err = open(os.path.join(folder, "devsim.err"), "w")
        self.proc = subprocess.Popen([devsim, "--port", "0", "--port-file", self.port_file, "--user", "admin",
                                      "--channels", str(CHANNELS), "--param-store", store,
                                      "--request-log", os.path.join(folder, "requests.log"), *extra],
                                     stdout=subprocess.DEVNULL, stderr=self.err, env=env)
        deadline = time.monotonic() + 30
        while not (os.path.exists(self.port_file) and os.path.getsize(self.port_file)):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise Failed("devsim did not start")
            time.sleep(0.05)
        with open(self.port_file) as f:
            self.port = int(f.read())

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(timeout=30)
        self.err.close()


def run_cli(cli, folder, port, lines):
    """Logs device d in, runs the lines, and answers the JSON lines of the "query_param"/"set_param" calls."""
    script = os.path.join(folder, "script")
    login = {"call": "device_login", "device": "d",
             "json": {"ip or id": "127.0.0.1", "media port": port, "user": "admin"}}
    with open(script, "w") as f:
        for line in [{"call": "create_device", "as": "d"}, login,
                     {"wait": "status", "device": "d", "status": "success"}] + lines:
            f.write(json.dumps(line) + "\n")
    password = os.path.join(folder, "password")
    with open(password, "w") as f:
        f.write(PASSWORD + "\n")
    out = subprocess.run([cli, "run", script, "--password-file", password], capture_output=True, text=True,
                         timeout=120)
    if out.returncode != 0:
        raise Failed(f"kxwrap-cli exit {out.returncode}: {out.stderr.strip()[:400]}")
    answers = [json.loads(l) for l in out.stdout.splitlines() if l.startswith("{")]
    return [a for a in answers if a.get("call") in ("query_param", "set_param")]


def compare(row, obj, index, decoded_of, where, errors):
    """Each key of one page object against the layout's reading of element index."""
    element = decoded_of(row["numbers"][0], index)
    main = decoded_of(row["numbers"][0], "main") if row.get("main") else {}
    derived = dict(row.get("derived", []))
    nested = row.get("nested", {})
    layout_keys = set(element) | set(main)
    for key, value in obj.items():
        if key in derived:
            want = derived[key](element, index)
        elif key in nested:
            inner_row = dict(row, numbers=[nested[key]], nested={}, main=False)
            compare(inner_row, value, index, decoded_of, f"{where} {key}", errors)
            continue
        elif key in element:
            want = element[key]
        elif key in main:
            want = main[key]
        else:
            errors.append(f"{where} {key}: not a field of the layout")
            continue
        if value != want:
            errors.append(f"{where} {key}: the page says {json.dumps(value)}, the structure holds {json.dumps(want)}")
    for key in sorted(layout_keys - set(obj) - row["absent"] - set(derived)):
        errors.append(f"{where} {key}: a field of the layout the page does not give")


def check_beside_list(row, answer, decoded_of, where):
    """An answer of an object list beside the main structure's keys: those keys against the main structure."""
    if not isinstance(answer, dict):
        return [f"{where} an object expected: {json.dumps(answer)[:300]}"]
    main = decoded_of(row["numbers"][0], "main")
    errors = []
    for key in sorted(set(answer) - {row["list_key"]}):
        if key not in main:
            errors.append(f"{where} {key}: not a field of the main structure")
        elif answer[key] != main[key]:
            errors.append(f"{where} {key}: the page's value differs from the structure's")
    for key in sorted(set(main) - set(answer)):
        errors.append(f"{where} {key}: a main structure field the page does not give")
    return errors


def field_at(number, offset):
    """The layout keys that cover a byte, for the messages."""
    with open(os.path.join(os.path.dirname(PARAMSTORE), "layouts.json")) as f:
        layouts = json.load(f)
    element = layouts[str(number)]["element"]
    fields = layouts["layouts"][element["layout"]] if "layout" in element else element["fields"]
    names = []
    for fld in fields:
        if "grid" in fld:
            g = fld["grid"]
            end = fld["offset"] + (g["days"] - 1) * g["dayStride"] + (g["slots"] - 1) * g["slotStride"] + fld["width"]
        else:
            end = fld["offset"] + (fld.get("count", 1) - 1) * fld.get("stride", 0) + fld["width"]
        if fld["offset"] <= offset < end:
            names.append(fld["key"])
    return "/".join(names) or "no field"


def check_bytes(row, before, after, where, errors):
    for number in row["numbers"]:
        key = str(number)
        main0, elements0 = before[key]
        main1, elements1 = after[key]
        expected = [bytearray(e) for e in elements0]
        saved = row.get("saved", {}).get(number, [])
        for _, apply in saved:
            for e in expected:
                apply(e)
        listed = f" (the row lists: {'; '.join(why for why, _ in saved)})" if saved else ""
        main_want = bytearray(main0)
        for _, apply in row.get("saved", {}).get("main", []):
            apply(main_want)
        if main1 != main_want:
            diffs = [i for i in range(min(len(main1), len(main_want))) if main1[i] != main_want[i]]
            errors.append(f"{where} {number} main structure: {len(main_want)} bytes expected, {len(main1)} stored; "
                          f"bytes {diffs[:8]} differ")
        if len(elements1) != len(expected):
            errors.append(f"{where} {number}: {len(elements1)} elements stored, {len(expected)} seeded")
            continue
        for n, (got, want) in enumerate(zip(elements1, expected)):
            diffs = [i for i in range(min(len(got), len(want))) if got[i] != want[i]]
            if len(got) != len(want):
                errors.append(f"{where} {number} element {n}: {len(got)} bytes, {len(want)} expected")
            for i in diffs[:8]:
                errors.append(f"{where} {number} element {n} byte {i} ({field_at(number, i)}): "
                              f"{want[i]:#04x} expected, {got[i]:#04x} stored{listed}")
            if len(diffs) > 8:
                errors.append(f"{where} {number} element {n}: {len(diffs) - 8} more bytes differ")


def roundtrip(devsim_path, cli, label, folder):
    row = PAGES[label]
    message = row["message"]
    store = os.path.join(folder, "store.json")
    for number in row["numbers"]:
        paramstore("seed", store, number, "--channels", row.get("elements", CHANNELS))
    for number, channel, key, value in row.get("seed_sets", []):
        paramstore("set", store, number, channel, key, value)
    cache = {}

    def decoded_of(number, channel):
        if (number, channel) not in cache:
            cache[(number, channel)] = decoded(store, number, channel)
        return cache[(number, channel)]

    errors = []
    device = Devsim(devsim_path, folder, store, row.get("devsim", []))
    try:
        for query, save_type, channel in row["exchanges"]:
            where = f"{row['name']} ({message}) type {query['type']}:"
            request = dict(query, message=message)
            first = run_cli(cli, folder, device.port, [{"call": "query_param", "device": "d", "json": request}])
            if not first or first[0].get("code") != 0:
                raise Failed(f"{where} the query answers {first[0] if first else 'nothing'}")
            answer = first[0]["json"]
            list_key = row.get("list_key")
            if list_key:
                errors.extend(check_beside_list(row, answer, decoded_of, where))
                answer = answer.get(list_key) if isinstance(answer, dict) else None
            objects = answer if channel is None else [answer]
            count = row.get("elements", CHANNELS)
            if not isinstance(objects, list) or (channel is None and len(objects) != count):
                raise Failed(f"{where} {count} objects expected: {json.dumps(answer)[:300]}")
            position = row.get("position", lambda n: n)
            for n, obj in enumerate(objects):
                compare(row, obj, position(n) if channel is None else channel, decoded_of, f"{where} [{n}]",
                        errors)

            before = stored_bytes(store)
            second = run_cli(cli, folder, device.port, [
                {"call": "query_param", "device": "d", "json": request},
                {"call": "set_param", "device": "d", "json": {"message": message, "type": save_type}, "data": answer}])
            again = second[0].get("json") if second else None
            if list_key and isinstance(again, dict):
                again = again.get(list_key)
            if len(second) != 2 or again != answer:
                errors.append(f"{where} a second query answers otherwise: {json.dumps(second)[:300]}")
            elif second[1].get("code") != 0:
                errors.append(f"{where} saving the answer back: code {second[1].get('code')}")
            check_bytes(row, before, stored_bytes(store), f"{where} saved back:", errors)
    finally:
        device.stop()
    return errors


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    devsim_path, cli = sys.argv[1], sys.argv[2]
    pages = list(PAGES) if sys.argv[3:] == ["all"] else sys.argv[3:]
    failed = False
    for label in pages:
        if label not in PAGES:
            print(f"{label}: no row in the table", file=sys.stderr)
            return 2
        with tempfile.TemporaryDirectory() as folder:
            try:
                errors = roundtrip(devsim_path, cli, label, folder)
            except (Failed, subprocess.TimeoutExpired) as e:
                errors = [str(e)]
        for e in errors:
            print(e, file=sys.stderr)
        failed = failed or bool(errors)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
