// The device's user accounts: the list, one account's name, use and rights, and its password change. The
// device never shows a password: a new one goes only with the mark that it changed, and the first account's
// only together with the password this client logged in with.
(function () {
    "use strict";

    var kPage = 505;
    var kSaveAll = 2000;
    var kReadAll = 1000;
    var kTitle = "IDS_CFGPAGE_SYSPM_USER";
    var kPasswordBytes = 32;
    var kNameBytes = 10;
    var kRights = ["IDS_USER_RIGHT_PARAM", "IDS_USER_RIGHT_DISK", "IDS_USER_RIGHT_LOGIN", "IDS_USER_RIGHT_MAINTAIN",
        "IDS_USER_RIGHT_LOG", "IDS_USER_RIGHT_CRUISE", "IDS_USER_RIGHT_SEQUENCE", "IDS_USER_RIGHT_RECORD",
        "IDS_USER_RIGHT_SNAPSHOT", "IDS_USER_RIGHT_AUDIO"];
    // Per-channel rights: the switch, the mask of channels 0..31 and the words of the channels from 32 on.
    var kChannelRights = [
        { kind: "Preview", label: "IDS_USER_PREVIEW", on: "UserPreview", mask: "PreviewChannel" },
        { kind: "PlayBack", label: "IDS_USER_PLAYBACK", on: "UserPlayBack", mask: "PlayBackChannel" },
        { kind: "Backup", label: "IDS_USER_BACKUP", on: "UserBackup", mask: "BackupChannel" },
        { kind: "PtzControl", label: "IDS_USER_PTZ", on: "UserPtzControl", mask: "PtzControlChannel" }];
    var kMaxChannels = 32 * 9;

    var make = CfgForm.make;
    var labelled = CfgForm.labelled;
    var text = CfgForm.text;
    var prefix = "SysUser";
    var root = document.getElementById(prefix + "_form");
    if (!root)
        return;
    var accounts = null;
    var current = 0;

    function el(suffix) {
        return document.getElementById(prefix + "_" + suffix);
    }

    function alive() {
        return document.getElementById(prefix + "_form") === root;
    }

    function popup(textId, good) {
        gVar.paopIcon = good ? "pic_success" : "pic_failed";
        ShowPaop(text(kTitle), text(textId));
    }

    function channelCount() {
        var n = gDevice.loginRsp ? Number(gDevice.loginRsp.ChannelNum) : 0;
        return isNaN(n) || n < 0 ? 0 : Math.min(n, kMaxChannels);
    }

    function row(table, textId, control, suffix) {
        var tr = make("tr", suffix ? { id: prefix + "_" + suffix } : {});
        var label = make("td", { "class": "cfg_label" });
        label.appendChild(labelled("label", control.id ? { "for": control.id } : {}, textId));
        var cell = make("td", { "class": "cfg_value" });
        cell.appendChild(control);
        tr.appendChild(label);
        tr.appendChild(cell);
        table.appendChild(tr);
        return tr;
    }

    function check(suffix) {
        return make("input", { id: prefix + "_" + suffix, type: "checkbox" });
    }

    function passwordField(suffix) {
        return make("input", { id: prefix + "_" + suffix, type: "password", "class": "cfg_input",
                               autocomplete: "off" });
    }

    function button(suffix, cls, textId) {
        var b = make("input", { id: prefix + "_" + suffix, type: "button", "class": cls, "data-lg": textId });
        b.value = text(textId);
        return b;
    }

    // ---- channel bits: channel ch is bit ch of the mask below 32, else bit ch % 32 of word ch / 32 - 1 ----

    function channelOn(obj, right, ch) {
        if (ch < 32)
            return ((Number(obj[right.mask]) >>> ch) & 1) === 1;
        var words = obj[right.mask + "_EX"];
        var word = Array.isArray(words) && words[Math.floor(ch / 32) - 1] ? Number(words[Math.floor(ch / 32) - 1].item) : 0;
        return ((word >>> (ch % 32)) & 1) === 1;
    }

    function setChannel(obj, right, ch, on) {
        var bit = (1 << (ch % 32)) >>> 0;
        if (ch < 32) {
            var mask = Number(obj[right.mask]) >>> 0;
            obj[right.mask] = (on ? (mask | bit) : (mask & ~bit)) >>> 0;
            return;
        }
        var key = right.mask + "_EX";
        if (!Array.isArray(obj[key]))
            obj[key] = [];
        var w = Math.floor(ch / 32) - 1;
        for (var i = obj[key].length; i <= w; ++i)
            obj[key].push({ item: 0 });
        var word = Number(obj[key][w].item) >>> 0;
        obj[key][w].item = (on ? (word | bit) : (word & ~bit)) >>> 0;
    }

    // ---- building ----

    function buildList() {
        var table = make("table", { id: prefix + "_list", "class": "cfg_list" });
        var head = make("tr");
        ["IDS_USER_INDEX", "IDS_USER_NAME", "IDS_USER_IN_USE", "IDS_USER_HAS_PASSWORD"].forEach(function (id) {
            head.appendChild(labelled("th", {}, id));
        });
        table.appendChild(head);
        return table;
    }

    function buildAccount(body) {
        var table = make("table", { id: prefix + "_fields", "class": "cfg_table" });
        var name = make("input", { id: prefix + "_UserName", type: "text", "class": "cfg_input" });
        row(table, "IDS_USER_NAME", name, "UserName_row");
        row(table, "IDS_USER_IN_USE", check("HaveUser"), "HaveUser_row");
        row(table, "IDS_USER_PASSWORD_LOGIN", check("HaveSwitch"), "HaveSwitch_row");
        body.appendChild(table);

        var rights = make("div", { id: prefix + "_rights" });
        rights.appendChild(labelled("div", { "class": "cfg_subtitle" }, "IDS_USER_OPERATIONS"));
        var ops = make("div", { "class": "cfg_channels" });
        for (var bit = 0; bit < kRights.length; ++bit) {
            var label = make("label", { "class": "cfg_channel" });
            label.appendChild(check("right_" + bit));
            label.appendChild(labelled("span", {}, kRights[bit]));
            ops.appendChild(label);
        }
        ["UserRtsp", "OnivfRight"].forEach(function (key, i) {
            var label = make("label", { "class": "cfg_channel" });
            label.appendChild(check(key));
            label.appendChild(labelled("span", {}, i === 0 ? "IDS_USER_RTSP" : "IDS_USER_ONVIF"));
            ops.appendChild(label);
        });
        rights.appendChild(ops);
        rights.appendChild(labelled("div", { "class": "cfg_subtitle" }, "IDS_USER_CHANNEL_RIGHTS"));
        var grid = make("table", { id: prefix + "_channels", "class": "cfg_list" });
        var head = make("tr");
        head.appendChild(make("th"));
        head.appendChild(labelled("th", {}, "IDS_USER_RIGHT_ON"));
        for (var ch = 0; ch < channelCount(); ++ch)
            head.appendChild(make("th", {}, String(ch + 1)));
        grid.appendChild(head);
        kChannelRights.forEach(function (right) {
            var tr = make("tr");
            tr.appendChild(labelled("th", {}, right.label));
            var on = make("td");
            on.appendChild(check(right.on));
            tr.appendChild(on);
            for (var c = 0; c < channelCount(); ++c) {
                var td = make("td");
                td.appendChild(check(right.kind + "_" + c));
                tr.appendChild(td);
            }
            grid.appendChild(tr);
        });
        rights.appendChild(grid);
        body.appendChild(rights);
        body.appendChild(labelled("div", { id: prefix + "_adminNote", "class": "cfg_note" }, "IDS_USER_ADMIN_RIGHTS"));

        body.appendChild(labelled("div", { "class": "cfg_subtitle" }, "IDS_USER_CHANGE_PASSWORD"));
        var psw = make("table", { "class": "cfg_table" });
        row(psw, "IDS_USER_CURRENT_PASSWORD", passwordField("curPsw"), "curPsw_row");
        row(psw, "IDS_USER_NEW_PASSWORD", passwordField("newPsw"));
        row(psw, "IDS_USER_CONFIRM_PASSWORD", passwordField("confirmPsw"));
        body.appendChild(psw);
    }

    function build() {
        root.appendChild(labelled("div", { "class": "cfg_title" }, kTitle));
        root.appendChild(buildList());
        var body = make("div", { id: prefix + "_body", "class": "cfg_below_list" });
        body.style.display = "none";
        buildAccount(body);
        root.appendChild(body);
        var buttons = make("div", { "class": "cfg_buttons" });
        buttons.appendChild(button("refresh", "cfg_refresh", "IDS_REFRESH"));
        buttons.appendChild(button("save", "cfg_save", "IDS_SAVE"));
        root.appendChild(buttons);
    }

    // ---- showing ----

    function account() {
        return accounts && accounts[current] && typeof accounts[current] === "object" ? accounts[current] : null;
    }

    function renderList() {
        var table = el("list");
        while (table.rows.length > 1)
            table.deleteRow(1);
        accounts.forEach(function (a, i) {
            if (!a || typeof a !== "object")
                return;
            var tr = make("tr", { id: prefix + "_row_" + i, "class": i === current ? "cfg_row cfg_row_on" : "cfg_row" });
            tr.appendChild(make("td", {}, String(i + 1)));
            tr.appendChild(make("td", { id: prefix + "_name_" + i }, String(a.UserName || "")));
            tr.appendChild(labelled("td", {}, Number(a.HaveUser) ? "IDS_YES" : "IDS_NO"));
            tr.appendChild(labelled("td", {}, Number(a.IsHavePsw) ? "IDS_YES" : "IDS_NO"));
            tr.onclick = function () {
                if (current === i)
                    return;
                current = i;
                clearPasswords();
                render();
            };
            table.appendChild(tr);
        });
    }

    function render() {
        var a = account();
        if (!a || !alive())
            return;
        renderList();
        var first = current === 0;
        el("UserName").value = String(a.UserName || "");
        el("UserName").readOnly = first; // the device's own administrator keeps its name
        el("HaveUser").checked = Number(a.HaveUser) !== 0;
        el("HaveUser_row").style.display = first ? "none" : "";
        el("HaveSwitch").checked = Number(a.HaveSwitch) !== 0;
        el("rights").style.display = first ? "none" : "";
        el("adminNote").style.display = first ? "" : "none";
        el("curPsw_row").style.display = first ? "" : "none";
        var set = Number(a.UserSetRight) >>> 0;
        for (var bit = 0; bit < kRights.length; ++bit)
            el("right_" + bit).checked = ((set >>> bit) & 1) === 1;
        el("UserRtsp").checked = Number(a.UserRtsp) !== 0;
        el("OnivfRight").checked = Number(a.OnivfRight) !== 0;
        kChannelRights.forEach(function (right) {
            el(right.on).checked = Number(a[right.on]) !== 0;
            for (var ch = 0; ch < channelCount(); ++ch)
                el(right.kind + "_" + ch).checked = channelOn(a, right, ch);
        });
        el("body").style.display = "";
    }

    function clearPasswords() {
        ["curPsw", "newPsw", "confirmPsw"].forEach(function (s) {
            el(s).value = "";
        });
    }

    // ---- editing: each control writes its key of the shown account ----

    function bind() {
        el("UserName").onchange = function () {
            var a = account();
            if (!a || current === 0)
                return;
            var name = el("UserName").value;
            if (CfgForm.utf8Length(name) > kNameBytes) {
                popup("IDS_TEXT_TOO_LONG", false);
            } else {
                a.UserName = name;
                a.UserName2 = name;
            }
            render();
        };
        ["HaveUser", "HaveSwitch", "UserRtsp", "OnivfRight"].forEach(function (key) {
            el(key).onchange = function () {
                var a = account();
                if (a)
                    a[key] = el(key).checked ? 1 : 0;
            };
        });
        kRights.forEach(function (id, bit) {
            el("right_" + bit).onchange = function () {
                var a = account();
                if (!a)
                    return;
                var b = (1 << bit) >>> 0;
                var set = Number(a.UserSetRight) >>> 0;
                a.UserSetRight = (el("right_" + bit).checked ? (set | b) : (set & ~b)) >>> 0;
            };
        });
        kChannelRights.forEach(function (right) {
            el(right.on).onchange = function () {
                var a = account();
                if (a)
                    a[right.on] = el(right.on).checked ? 1 : 0;
            };
            for (var ch = 0; ch < channelCount(); ++ch) {
                el(right.kind + "_" + ch).onchange = (function (c) {
                    return function () {
                        var a = account();
                        if (a)
                            setChannel(a, right, c, el(right.kind + "_" + c).checked);
                    };
                }(ch));
            }
        });
        el("refresh").onclick = read;
        el("save").onclick = save;
    }

    // ---- the device ----

    function read() {
        RfParamCall(function (answer) {
            if (!alive() || !Array.isArray(answer) || answer.length === 0)
                return;
            accounts = answer;
            if (current >= accounts.length)
                current = 0;
            clearPasswords();
            render();
        }, text(kTitle), kPage, kReadAll, "Get");
    }

    function save() {
        if (!accounts)
            return;
        // The answer as read stays unmarked: a later save of other edits sends no password again.
        var data = JSON.parse(JSON.stringify(accounts));
        var fresh = el("newPsw").value;
        if (fresh !== "" || el("confirmPsw").value !== "") {
            if (fresh !== el("confirmPsw").value) {
                popup("IDS_USER_PASSWORD_MISMATCH", false);
                return;
            }
            if (CfgForm.utf8Length(fresh) > kPasswordBytes) {
                popup("IDS_USER_PASSWORD_TOO_LONG", false);
                return;
            }
            if (current === 0 && el("curPsw").value === "") {
                popup("IDS_USER_CURRENT_NEEDED", false);
                el("curPsw").focus();
                return;
            }
            var a = data[current];
            a.bChangedPsw = 1;
            a.c32Password = fresh;
            a.Password = fresh;
            a.Password2 = fresh;
            if (current === 0)
                data[0].CheckCurPsw = el("curPsw").value;
        }
        clearPasswords();
        RfParamCall(function () {
        }, text(kTitle), kPage, kSaveAll, "Set", data);
    }

    build();
    bind();
    read();
}());
