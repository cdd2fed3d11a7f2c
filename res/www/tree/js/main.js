// Start-up of the pages inside the client, the bridge handlers and the loading of configuration pages.

var kDevTypeNvr = 3;
var kDevTypeHybrid = 6;
var kUiTypeMenu52 = 52;
var kUiTypeNew = 50;
var kOpenAfterReportMs = 10;
var kPageScriptDelayMs = 50;
var kCheckboxFirstMs = 10;
var kCheckboxEveryMs = 1000;

// language: "" until the start data came, then "loading", "loaded" or "missing".
var gStart = { startAnswered: false, waitForChannels: false, viewOpened: false, language: "" };

window.onload = function () {
    var bridge = window.kxWebConext;
    if (!bridge)
        return;
    plugin.bridge = bridge;
    bridge.sendToWebData.connect(SendMsgToWeb);
    bridge.sendJsonToWeb.connect(QtJsonToWeb);
    loadPaopFrame();
    document.addEventListener("mousedown", HidePaop, false);
    plugin.sendNumbered({ msgID: kMsgId.Start });
};

// The IP-channel page lays itself out for the window's size.
window.onresize = function () {
    if (gVar.childPage === "IPCan_set")
        LoadChildConfigPage("IPCan_set");
};

function parseJson(text) {
    try {
        return JSON.parse(text);
    } catch (e) {
        return null;
    }
}

// Numbered messages of the client.
function QtJsonToWeb(text) {
    var msg = parseJson(text);
    if (!msg || typeof msg !== "object")
        return;
    if (Number(msg.msgID) === kMsgId.Start) {
        var data = typeof msg.data === "string" ? parseJson(msg.data) : msg.data;
        if (data && typeof data === "object")
            onStartData(data);
    } else if (Number(msg.msgID) === kMsgId.CloseVideo) {
        onPictureTime(typeof msg.data === "string" ? parseJson(msg.data) : msg.data);
    }
}

function InitTheme() {
    lgCls.skin = "white";
    var head = document.getElementsByTagName("head")[0];
    var sheets = ["css/skin_" + lgCls.skin + ".css", "css/config.css"];
    for (var i = 0; i < sheets.length; ++i) {
        var link = document.createElement("link");
        link.rel = "stylesheet";
        link.type = "text/css";
        link.href = sheets[i];
        head.appendChild(link);
    }
}

function onStartData(data) {
    if (gStart.startAnswered)
        return;
    gStart.startAnswered = true;
    gVar.ip = data.ip || "";
    gVar.port = Number(data.port) || 0;
    gVar.token = String(data.token || "");
    gVar.user = data.user || "";
    gVar.logintype = Number(data.logintype) || 0;
    lgCls.version = Number(data.version) || 0;
    lgCls.logo = Number(data.logo) || 0;
    lgCls.defaultLg = String(data.defaultLg || "ENU");
    lgCls.langues = lgCls.defaultLg;
    gVar.lg = lgCls.defaultLg;
    if (data.UiType !== undefined)
        gVar.uiType = Number(data.UiType);
    InitTheme();
    // Without the language file the start stops: no login answer is asked for.
    gStart.language = "loading";
    fetchText("lg/" + lgCls.defaultLg + ".xml", function (body) {
        if (!loadLanguageText(body)) {
            gStart.language = "missing";
            return;
        }
        gStart.language = "loaded";
        translateElement(document.body);
        plugin.sendNumbered({ msgID: kMsgId.Login });
    }, function () {
        gStart.language = "missing";
    });
}

// Typed messages of the client.
function SendMsgToWeb(text) {
    GetMsgCallBack(text);
}

function GetMsgCallBack(text) {
    var msg = parseJson(text);
    if (!msg || typeof msg !== "object")
        return;
    var mainType = Number(msg.MainType);
    var subType = Number(msg.SubType);
    if (mainType === kMainType.Login)
        onLoginMessage(subType, msg.Data);
    else if (mainType === kMainType.Report)
        onReport(subType, msg.Data);
    else if (mainType === kMainType.Param)
        onParamAnswer(subType, msg.Data);
    else if (gToolAnswers.hasOwnProperty(mainType))
        gToolAnswers[mainType](subType, msg.Data);
}

function storeLogin(rsp) {
    gDevice.loginRsp = rsp;
    gDevice.devType = (Number(rsp.HighType) >> 8) & 0xF;
    var ui = Number(rsp.UiType);
    gVar.menu52 = ui === kUiTypeMenu52;
    gVar.uiType = gVar.menu52 ? kUiTypeNew : ui;
}

// Texts for the link states that follow the first login.
function reconnectText(subType) {
    switch (subType) {
    case 2:
    case 105:
        return "IDS_WEBF_FALSE";
    case 103:
    case 104:
        if (gVar.user !== "admin")
            return "IDS_USERNAMECHANGED";
        return gDevice.devType === kDevTypeNvr && lgCls.version === 0 ? "" : "IDS_ADMINCHANGED";
    case 106:
        return "IDS_RIGHTCHANGED";
    case 113:
        return "IDS_DISCONNECTED";
    default:
        return "";
    }
}

function onLoginMessage(subType, data) {
    if (subType === kLoginSub.Answer) {
        if (!data || typeof data.LoginRsp !== "object" || data.LoginRsp === null)
            return;
        var first = !gVar.logined;
        storeLogin(data.LoginRsp);
        if (!first)
            return;
        gVar.logined = true;
        var count = gDevice.channelNum();
        for (var i = 0; i < count; ++i) {
            gDevice.devState[i] = gDevice.devState[i] || {};
            gDevice.devState[i].CurChnState = 2;
        }
        if (gDevice.devType === kDevTypeNvr || gDevice.devType === kDevTypeHybrid)
            gStart.waitForChannels = true;
        else
            openConfigView();
        return;
    }
    if (!gVar.logined)
        return;
    var id = reconnectText(subType);
    if (!id)
        return;
    MasklayerShow();
    gVar.paopIcon = "pic_failed";
    ShowPaop("IDS_RECONNECT", lg.get(id));
}

var kReportPatchKeys = ["RecState", "CurRecType", "ProtocolType", "Abilities", "AbilitiesEx", "IPCDevTypeFlag",
    "InputNum", "OutputNum"];
var kAllStatusPerChannel = ["PageIntelligentChn", "PageIntelligentChnExt", "InputNum", "OutputNum"];

function onReport(subType, data) {
    if (subType === kReportSub.Channels) {
        if (!(data instanceof Array))
            return;
        gDevice.devState = data;
        if (gStart.waitForChannels) {
            gStart.waitForChannels = false;
            setTimeout(openConfigView, kOpenAfterReportMs);
        }
    } else if (subType === kReportSub.AllStatus) {
        if (!data || typeof data !== "object")
            return;
        var count = gDevice.channelNum();
        for (var i = 0; i < count; ++i) {
            var ch = gDevice.devState[i] = gDevice.devState[i] || {};
            for (var k = 0; k < kAllStatusPerChannel.length; ++k) {
                var list = data[kAllStatusPerChannel[k]];
                if (list instanceof Array && i < list.length)
                    ch[kAllStatusPerChannel[k]] = list[i];
            }
        }
        gDevice.devState[count] = { zeroChSwitch: data.zeroChSwitch };
        if (gVar.menuReady)
            updateIoEntry();
    } else if (subType === kReportSub.Alarm) {
        var alarm = data && data.Data && typeof data.Data === "object" ? data.Data : data;
        if (!alarm || typeof alarm !== "object")
            return;
        var index = Number(alarm.Channel);
        if (isNaN(index) || index < 0 || index >= gDevice.channelNum())
            return;
        var state = gDevice.devState[index] = gDevice.devState[index] || {};
        for (var p = 0; p < kReportPatchKeys.length; ++p) {
            if (alarm[kReportPatchKeys[p]] !== undefined)
                state[kReportPatchKeys[p]] = alarm[kReportPatchKeys[p]];
        }
        if (alarm.bChnMode !== undefined)
            state.chnMode = alarm.bChnMode;
    }
}

// The UI-52 menu arranges entries of the usual menu in its own groups; entries it does not name are dropped.
function useMenu52(layout) {
    var box = $id("cfgMenuBox");
    var menu = document.createElement("div");
    menu.innerHTML = layout;
    var lists = menu.querySelectorAll(".group_entries[data-entries]");
    for (var i = 0; i < lists.length; ++i) {
        var ids = lists[i].getAttribute("data-entries").split(" ");
        for (var k = 0; k < ids.length; ++k) {
            var entry = box.querySelector("#" + ids[k]);
            if (entry)
                lists[i].appendChild(entry);
        }
    }
    box.innerHTML = "";
    while (menu.firstChild)
        box.appendChild(menu.firstChild);
}

// The configuration view: its markup, the UI-52 menu in place of the usual one, then the menu rules.
function openConfigView() {
    if (gStart.viewOpened)
        return;
    gStart.viewOpened = true;
    fetchText("html/config.html", function (body) {
        $id("config").innerHTML = body;
        $id("startView").style.display = "none";
        $id("config").style.display = "block";
        gVar.sPage = "config";
        if (!gVar.menu52) {
            translateElement($id("config"));
            setupMenu();
            return;
        }
        fetchText("html/config_left.html", function (layout) {
            useMenu52(layout);
            translateElement($id("config"));
            setupMenu();
        });
    });
}

var gLoad = { token: 0, checkboxTimer: null };

// Answers of the tool requests (file picks, upgrade, exports) by main type, for the page now shown: a new
// page starts without any, so a late answer never reaches a page that did not ask.
var gToolAnswers = {};

function markCheckboxes() {
    var boxes = $id("content").querySelectorAll("input[type=checkbox], input[type=radio]");
    for (var i = 0; i < boxes.length; ++i)
        addClass(boxes[i], "regular-checkbox");
}

function stopPageTimers() {
    if (gLoad.checkboxTimer) {
        clearInterval(gLoad.checkboxTimer);
        gLoad.checkboxTimer = null;
    }
}

// Pages whose settings a device keeps either as a parameter structure or as a JSON page, by the JSON page's
// name. The first load in a run asks for the JSON page: a refusal ("err") means the structure form, any
// other answer the JSON form, and the page then loads in that form for the rest of the run.
var kProbedPages = { FTP_Set: "FtpInfo" };
var gPageForms = {};

// "struct" or "json" once the probe of page has answered; undefined before (or for a page not probed).
function pageForm(page) {
    return gPageForms[page];
}

function probePageForm(page) {
    var token = ++gLoad.token;
    JsonParamCall(function (answer) {
        gPageForms[page] = answer === "err" ? "struct" : "json";
        // Another page chosen meanwhile stays.
        if (token === gLoad.token)
            LoadChildConfigPage(page);
    }, page + kProbeTitleEnd, kProbedPages[page], "Get");
}

// Loads one configuration page into the content area; a later load wins over one still reading.
function LoadChildConfigPage(page) {
    if (gVar.tree === "www5" && !IsShowPage(page)) {
        gVar.paopIcon = "pic_failed";
        ShowPaop(pageLabel(page), lg.get("IDS_PAGE_FAILED"));
        return;
    }
    if (gVar.tree === "www5" && kProbedPages[page] && !gPageForms[page]) {
        probePageForm(page);
        return;
    }
    MasklayerShow();
    stopPageTimers();
    hideParamVideo();
    gToolAnswers = {};
    gVar.childPage = page;
    if ($id("cfgMenuBox"))
        showPagePosition(page);
    var token = ++gLoad.token;
    var folder = pageFolder(page);
    fetchText(folder + page + ".html", function (html) {
        fetchText(folder + page + ".js", function (script) {
            if (token !== gLoad.token)
                return;
            var content = $id("content");
            content.innerHTML = html;
            content.style.display = "block";
            setupVideoArea(content);
            setTimeout(function () {
                if (token !== gLoad.token)
                    return;
                var el = document.createElement("script");
                el.type = "text/javascript";
                el.text = script;
                content.appendChild(el);
            }, kPageScriptDelayMs);
            lan(page);
            setTimeout(markCheckboxes, kCheckboxFirstMs);
            gLoad.checkboxTimer = setInterval(markCheckboxes, kCheckboxEveryMs);
        });
    });
}
