// The configuration view's menu: which groups, entries and pages a device gets, and what a click opens.

var kHidden = "hidden";
var kVariantGrouped = 70;

function isVariant70() {
    return Number(lgCls.version) === kVariantGrouped;
}

function loginBit(field, n) {
    return gDevice.loginBit(field, n);
}

function loginValue(field) {
    return gDevice.loginValue(field);
}

function someChannel(test) {
    var limit = Math.min(gDevice.devState.length, gDevice.channelNum());
    for (var i = 0; i < limit; ++i) {
        if (gDevice.devState[i] && test(gDevice.devState[i]))
            return true;
    }
    return false;
}

function channelHasInputs() {
    return someChannel(function (c) { return Number(c.InputNum) > 0; });
}

// A camera with a motorised lens reports the range its focus moves over.
function motorisedLens() {
    var focus = gDevice.loginRsp && gDevice.loginRsp.autoFocus;
    return !!focus && Number(focus.maxFocusPosition) > 0;
}

function allAnalogue() {
    return loginValue("AnalogChNum") === gDevice.channelNum();
}

// Each rule shows (or hides) the named elements when its test holds; elements no rule names keep the marks
// the view starts with. "set" rules decide both ways.
var kMenuRules = [
    { show: ["sound_detection", "Alarm_SD"], when: function () { return loginBit("ControlBit", 15); } },
    { show: ["Alarm_ODSwitch", "Alarm_OD"], when: function () { return loginBit("ControlBit2", 0); } },
    { hide: ["Analog_ch"], when: function () { return loginBit("PageControl", 6); } },
    { show: ["NormalAlarmJh"], when: function () { return gDevice.controlArrayBit(15); } },
    { show: ["auto_upgrade"], when: function () { return loginValue("RemoteFtpUpgradeSupport") !== 0; } },
    { show: ["NormalVoicePrompt"], when: function () { return gDevice.controlArrayBit(48); } },
    { show: ["NormalInt", "record_smart", "NormalIntA"],
      when: function () { return loginBit("PageControl", 3) && !isVariant70(); } },
    { show: ["NormalInt", "record_smart", "NormalIntA_c70"],
      when: function () { return loginBit("PageControl", 3) && isVariant70(); } },
    { show: ["Human_Detection", "Face_Detection", "People_Cross_Counting", "sysinf_smart", "Alarm_FD", "Alarm_CC",
             "Alarm_PD", "Meter_Recognition"],
      when: function () { return loginBit("PageControl", 3) && loginBit("PageControl", 5); } },
    { show: ["NormalCloud"], when: function () { return loginValue("CloudStorageFlag") === 1; } },
    { show: ["Clo_Sto_v1"], when: function () { return cloudSwitch() === 1; } },
    { show: ["Clo_Sto_v2"], when: function () { return cloudSwitch() === 2; } },
    { show: ["NormalClo_Sto"], when: function () { return cloudSwitch() === 3; } },
    { show: ["DunmoClo_Sto"], when: function () { return cloudSwitch() === 4; } },
    { hide: ["NormalFTP"], when: function () { return loginValue("FtpPcSendFlag") === 0; } },
    { set: ["NormalI0"], when: function () {
        var inputs = loginValue("AlarmInNum");
        return (inputs >= 1 && inputs <= 16) || (gDevice.controlArrayBit(53) && channelHasInputs());
    } },
    { hide: ["Net_3G"], when: function () { return loginValue("c3GFlag") === 0; } },
    { hide: ["IPCan_set", "Protocol_manage", "NormalImgCtrl", "mobile_stream_set"], when: allAnalogue },
    { show: ["NormalIPCMaintain", "IPC_Reboot"], when: function () { return !allAnalogue(); } },
    { hide: ["Protocol_manage"], when: function () { return loginValue("customProtolFlag") !== 1; } },
    { show: ["syswh_cd"], when: function () { return loginBit("PageControl", 8); } },
    { show: ["IPC_Parameter_Management"], when: function () { return gDevice.controlArrayBit(12); } },
    { hide: ["NormalCapture"], when: function () { return !loginBit("PageControl", 10); } },
    { show: ["NormalAFControls"], when: motorisedLens },
    { show: ["NormalPTZA"], when: function () { return loginBit("PageControl2", 11); } },
    { show: ["NormalPIR", "NormalPD"], when: function () { return loginBit("PageControl2", 12) && !isVariant70(); } },
    { show: ["Net_wireless"], when: function () { return loginBit("PageControl2", 17); } },
    { show: ["SNMP_Set"], when: function () { return loginBit("PageControl2", 30); } },
    // The device registers with a management platform only when it says it shows that page.
    { show: ["NormalPlat"], when: function () { return loginValue("PlatFormShowTag") !== 0; } },
    { show: ["NormalFL"], when: function () { return loginBit("PageControl2", 27); } },
    { show: ["Wireless_camera"], when: function () { return gDevice.controlArrayBit(0); } },
    { show: ["chn_config"], when: function () { return gDevice.controlArrayBit(2); } },
    { show: ["Dev_log"],
      when: function () { return gDevice.devType === 3 || loginValue("RemoteSearchLogFlag") === 1; } },
    { show: ["Color_Setting"], when: function () { return loginBit("ControlBit", 5); } },
    { show: ["Video_output"], when: function () { return loginBit("ControlBit", 6); } },
    { show: ["NormalHTTPS"], when: function () { return loginBit("ControlBit", 9); } },
    { show: ["NormalActivate", "activate"], when: function () { return loginBit("ControlBit", 14); } },
    { show: ["NormalActivate", "activate_google"], when: function () { return gDevice.controlArrayBit(28); } },
    { show: ["NormalIPFilter"], when: function () { return loginBit("ControlBit", 22); } },
    { hide: ["NormalPTZ"], when: function () { return loginBit("ControlBit", 27); } },
    { show: ["Ftp_jh"], when: function () { return loginBit("ControlBit", 31); } },
    { show: ["NormalALFD", "Alarm_statistics"], when: function () { return gDevice.controlArrayBit(7); } },
    { show: ["Alarm_statistics"], when: function () { return gDevice.controlArrayBit(32); } },
    { hide: ["NormalDDNS"], when: function () { return gDevice.controlArrayBit(34); } }
];

function cloudSwitch() {
    return loginValue("CloudStorageFlag") === 1 ? loginValue("CloudSGSerSwitch") : 0;
}

function setHidden(el, hidden) {
    if (!el)
        return;
    if (hidden)
        addClass(el, kHidden);
    else
        removeClass(el, kHidden);
}

function applyMenuRule(rule) {
    var ids = rule.show || rule.hide || rule.set;
    var holds = rule.when();
    for (var i = 0; i < ids.length; ++i) {
        var el = $id(ids[i]);
        if (rule.set)
            setHidden(el, !holds);
        else if (holds)
            setHidden(el, !!rule.hide);
    }
}

// The page an element opens: its id, or the part after "-" of a prefixed id; grouped entries of one
// variant resolve to the first of their pages that may be shown.
var kGroupedPages = {
    "c70set": function () {
        return IsShowPage("Perimeter_Zone") || IsShowPage("sound_detection") ? "Perimeter_Zone" : "Alarm_ODSwitch";
    },
    "c70act": function () {
        if (IsShowPage("Alarm_PID"))
            return "Alarm_PID";
        return IsShowPage("Alarm_SD") ? "Alarm_SD" : "Alarm_OD";
    }
};

function pageOfElement(el) {
    var id = el.id;
    var dash = id.indexOf("-");
    if (dash < 0)
        return id;
    var prefix = id.substring(0, dash);
    if (kGroupedPages[prefix])
        return kGroupedPages[prefix]();
    return id.substring(dash + 1);
}

function pageLabel(page) {
    var el = $id(page);
    var label = el && el.getAttribute("data-lg");
    return label ? lg.get(label) : page;
}

function entryLabel(entry) {
    var title = entry.querySelector(".entry_title");
    return title ? title.textContent : "";
}

function isHidden(el) {
    return hasClass(el, kHidden);
}

function visiblePages(entry) {
    var all = entry.querySelectorAll(".menu_page");
    var out = [];
    for (var i = 0; i < all.length; ++i) {
        if (!isHidden(all[i]))
            out.push(all[i]);
    }
    return out;
}

// An entry or group with nothing left to open is hidden.
function hideEmptyMenuParts() {
    var entries = document.querySelectorAll("#cfgMenuBox .menu_entry");
    for (var i = 0; i < entries.length; ++i) {
        if (visiblePages(entries[i]).length === 0)
            setHidden(entries[i], true);
    }
    var groups = document.querySelectorAll("#cfgMenuBox .menu_group");
    for (var g = 0; g < groups.length; ++g) {
        var shown = groups[g].querySelectorAll(".menu_entry:not(." + kHidden + ")");
        setHidden(groups[g], shown.length === 0);
    }
}

function hidePagesWithoutFiles() {
    var pages = document.querySelectorAll("#cfgMenuBox .menu_page");
    for (var i = 0; i < pages.length; ++i) {
        if (!pageHasFiles(pageOfElement(pages[i])))
            setHidden(pages[i], true);
    }
}

function markSelected(pageEl) {
    var old = document.querySelectorAll("#cfgMenuBox .selected");
    for (var i = 0; i < old.length; ++i)
        removeClass(old[i], "selected");
    var entry = pageEl.parentNode;
    while (entry && !hasClass(entry, "menu_entry"))
        entry = entry.parentNode;
    var group = entry;
    while (group && !hasClass(group, "menu_group"))
        group = group.parentNode;
    addClass(pageEl, "selected");
    addClass(entry, "selected");
    addClass(group, "open");
    var groupTitle = group ? group.querySelector(".group_title") : null;
    $id("cfgGroupPos").textContent = groupTitle ? groupTitle.textContent : "";
    $id("cfgEntryPos").textContent = entry ? entryLabel(entry) : "";
}

// The menu position of a page loaded without a click on its element.
function showPagePosition(page) {
    var selected = document.querySelector("#cfgMenuBox .menu_page.selected");
    if (selected && pageOfElement(selected) === page)
        return;
    var el = $id(page);
    if (el && hasClass(el, "menu_page")) {
        markSelected(el);
        return;
    }
    if (selected)
        removeClass(selected, "selected");
    $id("cfgGroupPos").textContent = "";
    $id("cfgEntryPos").textContent = "";
}

function refusePage(title, page) {
    gVar.paopIcon = "pic_failed";
    ShowPaop(title, lg.get(page === "Dev_log" ? "IDS_PLAYBACK_RIGHT1" : "IDS_PAGE_FAILED"));
}

function openPageElement(pageEl) {
    markSelected(pageEl);
    LoadChildConfigPage(pageOfElement(pageEl));
}

// The first shown page of the entry that the device may show; none: the failure under the entry's label.
function onEntryClick(entry) {
    var pages = visiblePages(entry);
    for (var i = 0; i < pages.length; ++i) {
        if (IsShowPage(pageOfElement(pages[i]))) {
            openPageElement(pages[i]);
            return;
        }
    }
    refusePage(entryLabel(entry), "");
}

function onGroupClick(group) {
    var groups = document.querySelectorAll("#cfgMenuBox .menu_group");
    for (var g = 0; g < groups.length; ++g)
        removeClass(groups[g], "open");
    addClass(group, "open");
    var entries = group.querySelectorAll(".menu_entry");
    for (var i = 0; i < entries.length; ++i) {
        if (isHidden(entries[i]))
            continue;
        if (visiblePages(entries[i]).length === 0) {
            setHidden(entries[i], true);
            continue;
        }
        onEntryClick(entries[i]);
        return;
    }
}

function onPageClick(pageEl) {
    var page = pageOfElement(pageEl);
    if (IsShowPage(page)) {
        openPageElement(pageEl);
        return;
    }
    var entry = pageEl.parentNode;
    while (entry && !hasClass(entry, "menu_entry"))
        entry = entry.parentNode;
    refusePage(entry ? entryLabel(entry) : pageLabel(page), page);
}

function bindMenuClicks() {
    var box = $id("cfgMenuBox");
    box.onclick = function (ev) {
        var el = ev.target;
        while (el && el !== box) {
            if (hasClass(el, "menu_page"))
                return onPageClick(el);
            if (hasClass(el, "entry_title"))
                return onEntryClick(el.parentNode);
            if (hasClass(el, "group_title"))
                return onGroupClick(el.parentNode);
            el = el.parentNode;
        }
    };
}

// The I/O entry follows every all-status report once the menu exists.
function updateIoEntry() {
    var entry = $id("NormalI0");
    if (!entry)
        return;
    setHidden(entry, !(loginValue("AlarmInNum") >= 1 || channelHasInputs()) || visiblePages(entry).length === 0);
    hideEmptyMenuParts();
}

var kFirstGroupDelayMs = 500;

function setupMenu() {
    for (var i = 0; i < kMenuRules.length; ++i)
        applyMenuRule(kMenuRules[i]);
    hidePagesWithoutFiles();
    hideEmptyMenuParts();
    bindMenuClicks();
    gVar.menuReady = true;
    setTimeout(function () {
        var group = document.querySelector("#cfgMenuBox .menu_group:not(." + kHidden + ")");
        if (group)
            onGroupClick(group);
        gVar.menuOpened = true;
    }, kFirstGroupDelayMs);
}
