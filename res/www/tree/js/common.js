// Utilities, the pop-up and mask, and which pages a device may show.

function bitSet(mask, n) {
    var v = Number(mask);
    if (isNaN(v) || n < 0 || n > 31)
        return false;
    return ((v >>> n) & 1) === 1;
}

function $id(id) {
    return document.getElementById(id);
}

function addClass(el, cls) {
    if (el && (" " + el.className + " ").indexOf(" " + cls + " ") < 0)
        el.className = el.className ? el.className + " " + cls : cls;
}

function removeClass(el, cls) {
    if (!el)
        return;
    el.className = (" " + el.className + " ").replace(" " + cls + " ", " ").replace(/^\s+|\s+$/g, "");
}

function hasClass(el, cls) {
    return !!el && (" " + el.className + " ").indexOf(" " + cls + " ") >= 0;
}

// Reads a file of the tree. Reads of "qrc:" finish as errors that carry the body, so the body decides,
// whatever the status; an empty body, an error without one or the time-out call only failed, when given.
var kFetchTimeoutMs = 5000;
function fetchText(url, done, failed) {
    var fail = typeof failed === "function" ? failed : function () {};
    var xhr = new XMLHttpRequest();
    var finished = false;
    var timer = setTimeout(function () {
        if (finished)
            return;
        finished = true;
        try {
            xhr.abort();
        } catch (e) {
        }
        fail();
    }, kFetchTimeoutMs);
    xhr.onreadystatechange = function () {
        if (xhr.readyState !== 4 || finished)
            return;
        finished = true;
        clearTimeout(timer);
        var body = xhr.responseText;
        if (body)
            done(body);
        else
            fail();
    };
    try {
        xhr.open("GET", url, true);
        xhr.send();
    } catch (e) {
        finished = true;
        clearTimeout(timer);
        fail();
    }
}

// A title that is a text id is shown translated; any other title as it is.
function displayTitle(title) {
    if (typeof title === "string" && title.indexOf("IDS_") === 0)
        return lg.get(title);
    return title === undefined || title === null ? "" : String(title);
}

// The pop-up: html/alert.html inside #paopFrame. The icon is chosen by the caller before (gVar.paopIcon).
var gPaop = { loaded: false, pending: null };

function loadPaopFrame() {
    fetchText("html/alert.html", function (body) {
        $id("paopFrame").innerHTML = body;
        $id("paopClose").onclick = HidePaop;
        gPaop.loaded = true;
        if (gPaop.pending) {
            var p = gPaop.pending;
            gPaop.pending = null;
            ShowPaop(p.title, p.text);
        }
    });
}

function ShowPaop(title, text) {
    if (!gPaop.loaded) {
        gPaop.pending = { title: title, text: text };
        return;
    }
    $id("paopTitle").textContent = displayTitle(title);
    $id("paopText").innerHTML = text;
    var icon = gVar.paopIcon === "pic_success" ? "pic_success" : "pic_failed";
    $id("paopIcon").src = "images_" + lgCls.skin + "/" + icon + ".svg";
    $id("paopIcon").className = icon;
    $id("paopFrame").style.display = "block";
}

function HidePaop() {
    $id("paopFrame").style.display = "none";
}

function MasklayerShow() {
    $id("MaskLayer").style.display = "block";
}

function MasklayerHide() {
    $id("MaskLayer").style.display = "none";
}

// Channel tests of the page rules.
function chnOnline(ch, index) {
    return ch.CurChnState === 2 || (index === gDevice.channelNum() && gDevice.loginValue("ZeroChFlag") !== 0);
}

function chnOnlineOrAsleep(ch, index) {
    return chnOnline(ch, index) || ch.CurChnState === 6;
}

function chnAbility(ch, n) {
    return bitSet(ch.Abilities, n);
}

function chnAbilityEx(ch, n) {
    return bitSet(ch.AbilitiesEx, n);
}

function chnIntelligent(ch, n) {
    return chnAbility(ch, 16) && bitSet(ch.PageIntelligentChn, n);
}

function chnWireless(ch) {
    return gDevice.controlArrayBit(0) && Number(ch.ProtocolType) === 22;
}

// The stream pages test another bit on channels of the new ability mode; the two trees read it oppositely.
function chnStreamAbility(ch, bit, newBit) {
    if (Number(ch.NewDevAbilityModeFlag) === 1)
        return gVar.tree === "www5" ? chnAbility(ch, newBit) : !chnAbility(ch, newBit);
    return chnAbility(ch, bit);
}

function chnPtz(ch) {
    return gVar.tree === "www4" || chnAbility(ch, 10) || chnAbilityEx(ch, 3) || chnAbilityEx(ch, 4);
}

// Pages allowed when some channel passes the test; "device" rules look at the device alone.
var kPageRules = {
    chn_live: function (c, i) { return chnOnline(c, i) && chnAbility(c, 3); },
    chn_sp: function (c, i) { return chnOnline(c, i) && chnAbility(c, 6); },
    main_stream_set: function (c, i) { return chnOnlineOrAsleep(c, i) && chnStreamAbility(c, 0, 13); },
    sub_stream_set: function (c, i) { return chnOnlineOrAsleep(c, i) && chnStreamAbility(c, 1, 14); },
    mobile_stream_set: function (c, i) { return chnOnline(c, i) && chnStreamAbility(c, 2, 15); },
    chn_yt: chnPtz,
    ptz_schedule: chnPtz,
    alarm_mv: function (c, i) { return chnOnlineOrAsleep(c, i) && chnAbility(c, 7); },
    Color_Setting: chnOnline,
    Capture_Set: chnOnline,
    Img_Ctrl: function (c, i) { return chnOnline(c, i) && chnAbility(c, 11); },
    GoodsLost_Legacy: function (c, i) { return chnOnline(c, i) && chnIntelligent(c, 2); },
    Alarm_SOD: function (c, i) { return chnOnline(c, i) && chnIntelligent(c, 2); },
    Perimeter_Line: function (c, i) { return chnOnline(c, i) && chnIntelligent(c, 1); },
    Alarm_LCD: function (c, i) { return chnOnline(c, i) && chnIntelligent(c, 1); },
    Perimeter_Zone: function (c, i) { return chnOnline(c, i) && chnIntelligent(c, 0); },
    Alarm_PID: function (c, i) { return chnOnline(c, i) && chnIntelligent(c, 0); },
    Intrusion_Detection: function (c, i) { return chnOnline(c, i) && chnIntelligent(c, 0); },
    Human_Detection: function (c, i) { return chnOnline(c, i) && (chnAbilityEx(c, 18) || chnIntelligent(c, 3)); },
    Alarm_PD: function (c, i) { return chnOnline(c, i) && (chnAbilityEx(c, 18) || chnIntelligent(c, 3)); },
    Face_Detection: function (c, i) {
        return chnOnline(c, i) && (bitSet(c.PageIntelligentChnExt, 0) || chnIntelligent(c, 4));
    },
    Alarm_FD: function (c, i) {
        if (gDevice.controlArrayBit(7) && bitSet(c.PageIntelligentChnExt, 0))
            return false;
        return chnOnline(c, i) && chnIntelligent(c, 4);
    },
    People_Cross_Counting: function (c, i) { return chnOnline(c, i) && chnIntelligent(c, 5); },
    sysinf_smart: function (c, i) { return chnOnline(c, i) && chnIntelligent(c, 5); },
    Alarm_CC: function (c, i) { return chnOnline(c, i) && chnIntelligent(c, 5); },
    alarm_pird: function (c, i) { return chnOnline(c, i) && chnAbility(c, 23); },
    flood_light: function (c, i) { return chnOnline(c, i) && chnAbility(c, 26); },
    flood_light_schedule: function (c, i) { return chnOnline(c, i) && chnAbility(c, 26); },
    alarm_motion: function (c, i) { return chnOnline(c, i) && c.CurChnState !== -1; },
    alarm_pir: function (c, i) { return chnOnline(c, i) && c.CurChnState !== -1 && !chnWireless(c); },
    alarm_ptz: function (c, i) { return chnOnline(c, i) && c.CurChnState !== -1 && !chnWireless(c); },
    alarm_io: function (c) { return Number(c.InputNum) > 0 || gDevice.loginValue("AlarmInNum") > 0; },
    Alarm_ODSwitch: function (c, i) { return chnOnline(c, i) && chnAbilityEx(c, 0); },
    Alarm_OD: function (c, i) { return chnOnline(c, i) && chnAbilityEx(c, 0); },
    sound_detection: function (c, i) { return chnOnline(c, i) && chnAbility(c, 31); },
    Alarm_SD: function (c, i) { return chnOnline(c, i) && chnAbility(c, 31); },
    Wireless_camera: function (c, i) { return chnOnlineOrAsleep(c, i) && Number(c.ProtocolType) === 22; }
};

var kDevicePageRules = {
    Dev_log: function () { return gDevice.hasSetRight(4); },
    alarm_io: function () { return gDevice.loginValue("AlarmInNum") > 0; }
};

// What the device as a whole decides for a page: 1 shown, 0 refused, -1 when its channels decide.
function devicePageVerdict(page) {
    if (gDevice.devType === 4)
        return 1;
    if (kDevicePageRules[page] && kDevicePageRules[page]())
        return 1;
    if (page === "Dev_log")
        return 0;
    return -1;
}

// 1 when channel index of the device passes the page's rule (a page's channel selector offers those), else 0.
function IsShowPageChannel(page, index) {
    var verdict = devicePageVerdict(page);
    if (verdict >= 0)
        return verdict;
    var rule = kPageRules[page];
    var state = gDevice.devState[index];
    if (!rule)
        return index >= 0 && index < gDevice.channelNum() ? 1 : 0;
    return state && rule(state, index) ? 1 : 0;
}

// 1 when the device may show the page, else 0.
function IsShowPage(page) {
    var verdict = devicePageVerdict(page);
    if (verdict >= 0)
        return verdict;
    var rule = kPageRules[page];
    if (!rule)
        return 1;
    var states = gDevice.devState;
    for (var i = 0; i < states.length; ++i) {
        if (states[i] && rule(states[i], i))
            return 1;
    }
    return 0;
}

// The folder a page's files are read from, or "" when the page has no files in this tree.
var kStructPages = ["Alarm_CC", "Alarm_FD", "alarm_io", "Alarm_LCD", "alarm_motion", "alarm_mv", "Alarm_OD",
    "Alarm_PD", "Alarm_PID", "alarm_pir", "Alarm_SD", "Alarm_SOD", "alarm_yc", "Dev_log", "Face_Detection",
    "GoodsLost_Legacy", "Human_Detection", "People_Cross_Counting", "Perimeter_Line", "Perimeter_Zone",
    "sysinf_hdd"];

function pageFolder(page) {
    if (gVar.tree === "www5" && kStructPages.indexOf(page) >= 0 && !gDevice.controlArrayBit(8))
        return "html/cfg_struct/";
    if (gVar.tree === "www5" && typeof pageForm === "function" && pageForm(page) === "struct")
        return "html/cfg_struct/";
    return "html/cfg/";
}

function pageHasFiles(page) {
    // The forms of html/cfg are served in html/cfg_struct too: the folder does not decide.
    return typeof kPageFiles !== "undefined" && kPageFiles.indexOf(page) >= 0;
}
