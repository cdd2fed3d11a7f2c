// Message numbers, the object that sends every request over the bridge, and the answers of parameter
// requests.

var kMsgId = {
    Start: 0,
    Login: 1,
    CloseVideo: 2, // to the client; from it, the time of the picture shown
    OpenUrl: 3
};

var kMainType = {
    Login: 0,
    Report: 3,
    Param: 5
};

var kLoginSub = { Answer: 101 };
var kReportSub = { Alarm: 190, AllStatus: 610, Channels: 611 };
var kParamSub = { Read: 0, Save: 1 };

var kJsonPage = 429;
var kFlag = { QueryAll: 1000, SaveAll: 2000, JsonQuery: 900 };
var kOptType = { Query: 0, Set: 1 };
var kRightParameter = 0;

// Titles whose answers are shown in a fixed way.
var kLiveTuningTitles = ["ColorSet", "GetColorSet", "liveParamSet", "SetCam"];
var kTitleNoTitle = "PageNoTitle";
var kTitleNoTips = "PageNoTips";

function isLiveTuning(title) {
    return kLiveTuningTitles.indexOf(title) >= 0;
}

// Every request the pages send goes through this object.
var plugin = {
    bridge: null,

    sendNumbered: function (obj) {
        if (this.bridge)
            this.bridge.recvJsonData(JSON.stringify(obj));
    },

    sendParam: function (page, dataText, flag, optType) {
        if (this.bridge)
            this.bridge.recvMsgFromWeb(JSON.stringify({ message: page, data: dataText, type: flag, optType: optType }));
    },

    // A device request as a numbered message whose msgID is its main type.
    request: function (mainType, subType, data) {
        this.sendNumbered({ msgID: mainType, MainType: mainType, SubType: subType, Data: data === undefined ? {} : data });
    }
};

// The tool requests of the pages, each sent under its main type.
(function () {
    var kToolRequests = {
        FileUpdate: 36, RemoteTest: 41, paramImEx: 54, AutoUpgrade: 105, paramExportEXCEL: 109,
        SimpleCmd: 125, AIGroupConfig: 136, AsyncJsonParam: 138, ImExportParam: 139
    };
    for (var name in kToolRequests) {
        if (kToolRequests.hasOwnProperty(name)) {
            plugin[name] = (function (mainType) {
                return function (subType, data) {
                    plugin.request(mainType, subType, data);
                };
            })(kToolRequests[name]);
        }
    }
})();

// The current callback and title of each kind of request; a new request replaces them.
var gRequest = { rfCallback: null, rfTitle: "", jsonCallback: null, jsonTitle: "" };

function hideSecondPanel() {
    var panel = $id("secondPanel");
    if (panel)
        panel.style.display = "none";
}

function refuseWithoutSetRight(title) {
    if (gDevice.hasSetRight(kRightParameter))
        return false;
    MasklayerHide();
    gVar.paopIcon = "pic_failed";
    ShowPaop(title, lg.get("IDS_NO_PARAMETER"));
    return true;
}

// A structure request: type "Set" saves, anything else reads.
function RfParamCall(callback, title, nPage, nFlag, type, jsonData) {
    hideSecondPanel();
    gRequest.rfTitle = title;
    if (!isLiveTuning(title))
        MasklayerShow();
    if (nFlag === undefined || nFlag === null || nFlag === "") {
        MasklayerHide();
        return;
    }
    var optType = type === "Set" ? kOptType.Set : kOptType.Query;
    if (typeof callback !== "function") {
        MasklayerHide();
        return;
    }
    if (optType === kOptType.Set && refuseWithoutSetRight(title))
        return;
    gRequest.rfCallback = callback;
    var dataText = jsonData === undefined || jsonData === null ? "" : JSON.stringify(jsonData);
    plugin.sendParam(nPage, dataText, nFlag, optType);
}

// A JSON request under message 429.
function JsonParamCall(callback, title, name, type, jsonData, async) {
    gRequest.jsonTitle = title;
    if (!isLiveTuning(title))
        MasklayerShow();
    var isSet = type === "Set";
    var msgType = isSet ? (name === "activateGoogleDevice" ? name : "set" + name) : "get" + name;
    var flag = isSet ? kFlag.SaveAll : kFlag.JsonQuery;
    var data = { data: jsonData === undefined || jsonData === null ? {} : jsonData, msgType: msgType, Async: !!async };
    if (!isSet)
        hideSecondPanel();
    if (typeof callback !== "function") {
        MasklayerHide();
        return;
    }
    if (isSet && refuseWithoutSetRight(title))
        return;
    gRequest.jsonCallback = callback;
    plugin.sendParam(kJsonPage, JSON.stringify(data), flag, isSet ? kOptType.Set : kOptType.Query);
}

function setSaveButtons(enabled) {
    var content = $id("content");
    if (!content)
        return;
    var buttons = content.querySelectorAll(".cfg_save");
    for (var i = 0; i < buttons.length; ++i) {
        buttons[i].disabled = !enabled;
        if (enabled)
            removeClass(buttons[i], "btn_disabled");
        else
            addClass(buttons[i], "btn_disabled");
    }
}

function showAnswer(title, textId, good) {
    gVar.paopIcon = good ? "pic_success" : "pic_failed";
    ShowPaop(title, lg.get(textId));
}

function titleShowsTips(title) {
    return title !== kTitleNoTitle && title !== kTitleNoTips && !isLiveTuning(title);
}

// Pages whose read answers have texts of their own.
var kReadTexts = {
    Dev_log: { failed: "IDS_SEARCH_FAILED", success: "IDS_SEARCH_SUCCESS", callsOnSuc: true },
    syswh_cd: { failed: "IDS_EXPORT_FAILED", success: "IDS_EXPORT_SUCCESS", callsOnSuc: true },
    Color_Setting: { callsOnSuc: true }
};

function onStructRead(answer) {
    var title = gRequest.rfTitle;
    var page = kReadTexts[gVar.childPage] || {};
    if (answer === "" || answer === "err" || answer === undefined || answer === null) {
        setSaveButtons(false);
        if (!isLiveTuning(title))
            showAnswer(title, page.failed || "IDS_REFRESH_FAILED", false);
    } else if (answer === "no_right") {
        showAnswer(title, "IDS_PLAYBACK_RIGHT1", false);
    } else if (answer === "suc") {
        setSaveButtons(true);
        if (page.callsOnSuc && gRequest.rfCallback) {
            gRequest.rfCallback(answer);
            if (page.success)
                showAnswer(title, page.success, true);
        }
    } else if (typeof answer === "object") {
        setSaveButtons(true);
        if (gRequest.rfCallback)
            gRequest.rfCallback(answer);
        if (titleShowsTips(title))
            showAnswer(title, page.success || "IDS_REFRESH_SUCCESS", true);
    }
}

// Save results: the text of each code, another text on some pages, and codes that only some pages know.
var kImportPage = "syswh_cd";
var kStructSaveTexts = {
    0: { text: "IDS_SAVE_FAILED", pages: { syswh_cd: "IDS_IMPORT_FAILED" } },
    1: { text: "IDS_SAVE_SUCCESS", good: true, pages: { syswh_cd: "IDS_IMPORT_SUCCESS" } },
    2: { text: "IDS_NO_PARAMETER" },
    3: { text: "IDS_COPY_CHNNELFAILED" },
    4: { text: "IDS_PLAYBACK_RIGHT1" },
    6: { only: kImportPage, text: "IDS_CONFIG_PARAM_ERROR" },
    10: { only: "HTTPS", text: "IDS_HTTPS_OPEN_ERR" },
    11: { only: "HTTPS", text: "IDS_HTTPS_SIZE_ERR" },
    21: { only: "syspm_user", text: "IDS_PASSWORD_USE", focusPassword: true },
    22: { only: "syspm_user", text: "IDS_USER_CURRENT_WRONG", focusPassword: true }
};
var kResultChannels = 5;
// Pages told of a good save, to read again what it changed.
var kPagesToldOfSaves = ["syswh_mr", "IPCan_set"];

// The channels named in the upper half of a result, as "Channel 1, Channel 3".
function resultChannelNames(result) {
    var mask = Math.floor(result / 65536);
    var names = [];
    var count = Math.min(gDevice.channelNum(), 16);
    for (var i = 0; i < count; ++i) {
        if (bitSet(mask, i))
            names.push(lg.get("IDS_CHANNEL") + " " + (i + 1));
    }
    return names.join(", ");
}

function onStructSave(answer) {
    var title = gRequest.rfTitle;
    var result = Number(answer && typeof answer === "object" ? answer.result : answer);
    if (isNaN(result))
        return;
    var code = result & 0xFFFF;
    if (code === kResultChannels) {
        gVar.paopIcon = "pic_failed";
        ShowPaop(title, resultChannelNames(result) + " " + lg.get("IDS_CRUISE_VALUE"));
        return;
    }
    var row = kStructSaveTexts[code];
    if (!row || (row.only && row.only !== gVar.childPage))
        return;
    if (row.good && kPagesToldOfSaves.indexOf(gVar.childPage) >= 0 && gRequest.rfCallback)
        gRequest.rfCallback(answer);
    if (row.good && !titleShowsTips(title))
        return;
    showAnswer(title, (row.pages && row.pages[gVar.childPage]) || row.text, !!row.good);
    if (row.focusPassword) {
        var password = $id("content").querySelector("input[type=password]");
        if (password)
            password.focus();
    }
}

// The title of a page load's probe for its form ends so; its answer, "err" included, goes to the loader
// whole and shows nothing.
var kProbeTitleEnd = "_detect_jsonORstruct";

function isProbe(title) {
    return typeof title === "string" && title.length > kProbeTitleEnd.length &&
        title.slice(-kProbeTitleEnd.length) === kProbeTitleEnd;
}

function onJsonRead(answer) {
    var title = gRequest.jsonTitle;
    if (isProbe(title)) {
        if (gRequest.jsonCallback)
            gRequest.jsonCallback(answer);
        return;
    }
    if (answer === "err" || answer === "" || answer === undefined || answer === null) {
        setSaveButtons(false);
        if (!isLiveTuning(title))
            showAnswer(title, "IDS_REFRESH_FAILED", false);
    } else if (answer === "no_right") {
        showAnswer(title, "IDS_PLAYBACK_RIGHT1", false);
    } else if (typeof answer === "object") {
        setSaveButtons(true);
        if (gRequest.jsonCallback)
            gRequest.jsonCallback(answer.data);
        if (titleShowsTips(title))
            showAnswer(title, "IDS_REFRESH_SUCCESS", true);
    }
}

// JSON save results compare by value and kind: a numeric text or a boolean matches no row.
var kActivatePage = "activate_google";
function onJsonSave(answer) {
    var title = gRequest.jsonTitle;
    var result = answer && typeof answer === "object" ? answer.result : answer;
    var quiet = title === kTitleNoTitle;
    if (result === 0) {
        showAnswer(title, "IDS_SAVE_FAILED", false);
    } else if (result === 1) {
        if (!quiet && gVar.childPage !== kActivatePage)
            showAnswer(title, "IDS_SAVE_SUCCESS", true);
    } else if (result === 2) {
        showAnswer(title, "IDS_NO_PARAMETER", false);
    } else if (result === "success") {
        if (gRequest.jsonCallback)
            gRequest.jsonCallback(answer.data);
        if (!quiet && title !== kTitleNoTips)
            showAnswer(title, "IDS_SAVE_SUCCESS", true);
    } else if (result === -2 || result === "failed") {
        if (!quiet)
            showAnswer(title, "IDS_SAVE_FAILED", false);
    }
}

function answeredWell(isJson, read, answer) {
    if (read)
        return typeof answer === "object" && answer !== null;
    var result = answer && typeof answer === "object" ? answer.result : answer;
    if (isJson)
        return result === 1 || result === "success";
    return (Number(result) & 0xFFFF) === 1;
}

// A parameter answer (typed message 5/0 or 5/1).
function onParamAnswer(subType, data) {
    if (!data || typeof data !== "object")
        return;
    var isJson = Number(data.Page) === kJsonPage;
    var read = subType === kParamSub.Read;
    if (isJson) {
        if (read)
            onJsonRead(data.ParamData);
        else
            onJsonSave(data.ParamData);
    } else if (read) {
        onStructRead(data.ParamData);
    } else {
        onStructSave(data.ParamData);
    }
    var title = isJson ? gRequest.jsonTitle : gRequest.rfTitle;
    // The page's callback hides the mask itself after a good answer to a "PageNoTips" request.
    if (!(title === kTitleNoTips && answeredWell(isJson, read, data.ParamData)))
        MasklayerHide();
}
