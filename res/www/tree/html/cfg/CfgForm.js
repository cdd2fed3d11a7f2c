// The engine of the channel forms: a form names its parameter page and its fields once, and this reads the
// page, shows the selected channel's object, writes the operator's edits into that object and sends the
// whole answer back. Only what the operator edits changes: values the form cannot show (codes outside its
// lists, keys it has no field for) go back as the device gave them.
var CfgForm = (function () {
    "use strict";

    var kReadAll = 1000;
    var kSaveAll = 2000;
    var kSlots = 48;
    var kDays = 7;

    // The forms' style sheet, once per document, whether or not the view links it.
    (function linkStyle() {
        var href = "html/cfg/css.css";
        if (document.querySelector('link[href="' + href + '"]'))
            return;
        var link = document.createElement("link");
        link.rel = "stylesheet";
        link.type = "text/css";
        link.href = href;
        document.head.appendChild(link);
    }());

    function byId(id) {
        return document.getElementById(id);
    }

    function text(id) {
        return lg.get(id);
    }

    function make(tag, attrs, content) {
        var el = document.createElement(tag);
        for (var name in attrs) {
            if (Object.prototype.hasOwnProperty.call(attrs, name))
                el.setAttribute(name, attrs[name]);
        }
        if (content !== undefined)
            el.textContent = content;
        return el;
    }

    function labelled(tag, attrs, textId) {
        var el = make(tag, attrs, text(textId));
        el.setAttribute("data-lg", textId);
        return el;
    }

    function isNumber(v) {
        return typeof v === "number" && isFinite(v);
    }

    // ---- values of an object by key path ("rect.x") ----

    function getPath(obj, path) {
        var parts = path.split(".");
        for (var i = 0; i < parts.length; ++i) {
            if (obj === null || typeof obj !== "object")
                return undefined;
            obj = obj[parts[i]];
        }
        return obj;
    }

    function setPath(obj, path, value) {
        var parts = path.split(".");
        for (var i = 0; i < parts.length - 1; ++i) {
            if (obj[parts[i]] === null || typeof obj[parts[i]] !== "object")
                obj[parts[i]] = {};
            obj = obj[parts[i]];
        }
        obj[parts[parts.length - 1]] = value;
    }

    function idOf(prefix, path) {
        return prefix + "_" + path.replace(/\./g, "_");
    }

    // ---- the device ----

    function channelCount() {
        var rsp = gDevice.loginRsp;
        var n = rsp ? Number(rsp.ChannelNum) : 0;
        return isNaN(n) || n < 0 ? 0 : n;
    }

    // Whether the page's channel rule lets the form show channel ch (what IsShowPage asks of some channel).
    function channelAllowed(pageId, ch) {
        if (gDevice.devType === 4 || typeof kPageRules === "undefined" || !kPageRules[pageId])
            return true;
        var state = gDevice.devState[ch];
        return !!state && !!kPageRules[pageId](state, ch);
    }

    // ---- choices drawn from the device's own answer ----

    // The entries of the resolution capability table the channel offers ("Num" of eight, empty ones left out).
    function resolutions(obj) {
        var num = Number(obj.Num);
        var count = isNaN(num) ? 0 : Math.min(Math.max(num, 0), 8);
        var out = [];
        for (var i = 0; i < count; ++i) {
            var w = getPath(obj, "ResolutionWidth." + i + ".item");
            var h = getPath(obj, "ResolutionHight." + i + ".item");
            if (w > 0 && h > 0)
                out.push({ value: i, label: w + " x " + h });
        }
        return out;
    }

    // A field of the chosen resolution's entry; undefined when the choice is none the channel offers.
    function chosen(obj, key) {
        var index = obj.ResolutionsetIndex;
        var offered = resolutions(obj);
        for (var i = 0; i < offered.length; ++i) {
            if (offered[i].value === index)
                return getPath(obj, key + "." + index + ".item");
        }
        return undefined;
    }

    // The frame rates of the chosen resolution, lowest to highest.
    function frameRates(obj) {
        var lo = chosen(obj, "FrameRateMin");
        var hi = chosen(obj, "FrameRateMax");
        var out = [];
        if (!isNumber(lo) || !isNumber(hi) || lo < 1 || hi > 255)
            return out;
        for (var f = lo; f <= hi; ++f)
            out.push({ value: f, label: String(f) });
        return out;
    }

    // The preset bit rates the chosen resolution offers: bit n of its mask is preset n.
    function bitratePresets(obj) {
        var mask = chosen(obj, "BitrateRange");
        var out = [];
        if (!isNumber(mask))
            return out;
        for (var n = 0; n < 32; ++n) {
            if (((mask >>> n) & 1) === 1)
                out.push({ value: n, label: text("IDS_ENC_PRESET") + " " + (n + 1) });
        }
        return out;
    }

    // A fixed list of codes and their texts.
    function fixed(list) {
        return function () {
            var out = [];
            for (var i = 0; i < list.length; ++i)
                out.push({ value: list[i][0], label: text(list[i][1]) });
            return out;
        };
    }

    // Keeps a dependent value inside the choices a new resolution offers: the nearest one.
    function clampTo(key, choicesOf) {
        return function (obj) {
            var choices = choicesOf(obj);
            if (choices.length === 0)
                return;
            var cur = Number(obj[key]);
            var best = choices[0].value;
            for (var i = 1; i < choices.length; ++i) {
                if (Math.abs(choices[i].value - cur) < Math.abs(best - cur))
                    best = choices[i].value;
            }
            obj[key] = best;
        };
    }

    // ---- requests ----

    function readPage(form) {
        RfParamCall(function (answer) {
            form.loaded(answer);
        }, text(form.spec.title), form.spec.page, kReadAll, "Get");
    }

    function savePage(form, data) {
        RfParamCall(function () {
        }, text(form.spec.title), form.spec.page, kSaveAll, "Set", data);
    }

    // ---- the parts every form has: channel selector, refresh and save ----

    function Form(spec) {
        this.spec = spec;
        this.data = null;
        this.current = -1; // index into data
    }

    Form.prototype.el = function (suffix) {
        return byId(this.spec.prefix + "_" + suffix);
    };

    // False once another page has replaced this form: late answers are dropped.
    Form.prototype.alive = function () {
        return !!this.el("form");
    };

    function selectRow(id, textId) {
        var tr = make("tr");
        var label = make("td", { "class": "cfg_label" });
        label.appendChild(labelled("label", { "for": id }, textId));
        var cell = make("td", { "class": "cfg_value" });
        cell.appendChild(make("select", { id: id }));
        tr.appendChild(label);
        tr.appendChild(cell);
        return tr;
    }

    function button(id, cls, textId) {
        var el = make("input", { id: id, type: "button", "class": cls, "data-lg": textId });
        el.value = text(textId);
        return el;
    }

    // The parts every form shows around its body: the title, the channel list (and the record kind of a
    // schedule of several kinds), the note for a device without a channel to show, and the buttons.
    Form.prototype.frame = function (options) {
        var p = this.spec.prefix;
        var root = this.el("form");
        root.appendChild(labelled("div", { "class": "cfg_title" }, this.spec.title));
        if (options.channels) {
            var table = make("table", { "class": "cfg_table" });
            table.appendChild(selectRow(p + "_channel", "IDS_CHANNEL"));
            if (options.kinds)
                table.appendChild(selectRow(p + "_kind", "IDS_REC_KIND"));
            root.appendChild(table);
        }
        var none = labelled("div", { id: p + "_none", "class": "cfg_note" }, "IDS_NO_CHANNEL");
        none.style.display = "none";
        root.appendChild(none);
        // Nothing to edit shows before the device has answered.
        var body = make("div", { id: p + "_body" });
        body.style.display = "none";
        root.appendChild(body);
        var buttons = make("div", { "class": "cfg_buttons" });
        buttons.appendChild(button(p + "_refresh", "cfg_refresh", "IDS_REFRESH"));
        if (options.save)
            buttons.appendChild(button(p + "_save", "cfg_save", "IDS_SAVE"));
        root.appendChild(buttons);
        return body;
    };

    Form.prototype.bindButtons = function () {
        var self = this;
        var root = this.el("form");
        var refresh = root.querySelector(".cfg_refresh");
        var save = root.querySelector(".cfg_save");
        if (refresh)
            refresh.onclick = function () {
                readPage(self);
            };
        if (save)
            save.onclick = function () {
                if (!self.data)
                    return;
                if (self.spec.beforeSave)
                    self.spec.beforeSave(self.data, self.current);
                savePage(self, self.data);
            };
    };

    // The objects of the answer whose channel the device has and the page allows, as [{index, ch}].
    Form.prototype.channels = function () {
        var out = [];
        var count = channelCount();
        for (var i = 0; i < this.data.length; ++i) {
            var obj = this.data[i];
            if (!obj || typeof obj !== "object")
                continue;
            var ch = this.channelOf(i);
            if (ch < count && (!this.spec.present || this.spec.present(obj)) &&
                channelAllowed(this.spec.pageId, ch))
                out.push({ index: i, ch: ch });
        }
        return out;
    };

    Form.prototype.fillChannels = function () {
        var select = this.el("channel");
        var keep = this.current;
        var list = this.channels();
        select.innerHTML = "";
        this.current = -1;
        for (var i = 0; i < list.length; ++i) {
            select.appendChild(make("option", { value: String(list[i].index) }, String(list[i].ch + 1)));
            if (list[i].index === keep)
                this.current = keep;
        }
        if (this.current < 0 && list.length > 0)
            this.current = list[0].index;
        select.value = String(this.current);
        this.el("none").style.display = list.length === 0 ? "" : "none";
        this.el("body").style.display = list.length === 0 ? "none" : "";
    };

    Form.prototype.start = function () {
        var self = this;
        if (!this.alive())
            return;
        var select = this.el("channel");
        if (select)
            select.onchange = function () {
                self.current = Number(select.value);
                self.render();
            };
        this.bindButtons();
        readPage(this);
    };

    Form.prototype.loaded = function (answer) {
        if (!this.alive() || !Array.isArray(answer))
            return;
        this.data = answer;
        if (this.el("channel"))
            this.fillChannels();
        this.render();
    };

    Form.prototype.channelOf = function (index) {
        var obj = this.data[index];
        return obj && isNumber(obj.ch) ? obj.ch : index;
    };

    Form.prototype.object = function () {
        return this.data && this.current >= 0 ? this.data[this.current] : null;
    };

    // ---- field forms: one row per key ----

    function FieldForm(spec) {
        Form.call(this, spec);
        this.rows = spec.fields;
    }
    FieldForm.prototype = Object.create(Form.prototype);

    FieldForm.prototype.build = function () {
        var table = make("table", { id: this.spec.prefix + "_fields", "class": "cfg_table" });
        this.frame({ channels: true, save: true }).appendChild(table);
        for (var i = 0; i < this.rows.length; ++i) {
            var row = this.rows[i];
            var id = idOf(this.spec.prefix, row.key);
            var tr = make("tr", { id: id + "_row" });
            var label = make("td", { "class": "cfg_label" });
            label.appendChild(labelled("label", { "for": id }, row.label));
            var cell = make("td", { "class": "cfg_value" });
            var control;
            if (row.kind === "select") {
                control = make("select", { id: id });
            } else if (row.kind === "check") {
                control = make("input", { id: id, type: "checkbox" });
            } else if (row.kind === "number") {
                control = make("input", { id: id, type: "number", min: String(row.min), max: String(row.max) });
            } else {
                control = make("span", { id: id, "class": "cfg_text" });
            }
            cell.appendChild(control);
            if (row.unit)
                cell.appendChild(labelled("span", { "class": "cfg_unit" }, row.unit));
            tr.appendChild(label);
            tr.appendChild(cell);
            table.appendChild(tr);
            if (row.kind !== "text")
                control.onchange = this.editor(row, control);
        }
    };

    // The value a control holds, or null when it holds none the device could take.
    function controlValue(row, control) {
        if (row.kind === "check")
            return control.checked ? 1 : 0;
        var v = Number(control.value);
        if (control.value === "" || isNaN(v) || Math.floor(v) !== v)
            return null;
        if (row.kind === "number" && (v < row.min || v > row.max))
            return null;
        return v;
    }

    FieldForm.prototype.editor = function (row, control) {
        var self = this;
        return function () {
            var obj = self.object();
            if (!obj)
                return;
            var v = controlValue(row, control);
            if (v === null) {
                self.render();
                return;
            }
            var targets = self.spec.deviceWide && self.spec.deviceWide.indexOf(row.key) >= 0 ? self.data : [obj];
            for (var i = 0; i < targets.length; ++i) {
                if (targets[i] && typeof targets[i] === "object")
                    setPath(targets[i], row.key, v);
            }
            if (row.then)
                row.then(obj);
            self.render();
        };
    };

    // Fills a select with the row's choices; a value outside them stays, shown by its number or known text.
    function fillSelect(row, control, obj, value, ch) {
        var choices = row.choices(obj, ch);
        control.innerHTML = "";
        var found = false;
        for (var i = 0; i < choices.length; ++i) {
            control.appendChild(make("option", { value: String(choices[i].value) }, choices[i].label));
            if (choices[i].value === value)
                found = true;
        }
        if (!found && isNumber(value)) {
            var label = row.names && row.names[value] ? text(row.names[value]) : String(value);
            control.appendChild(make("option", { value: String(value) }, label));
        }
        control.value = isNumber(value) ? String(value) : "";
    }

    FieldForm.prototype.render = function () {
        var obj = this.object();
        if (!obj || !this.alive())
            return;
        for (var i = 0; i < this.rows.length; ++i) {
            var row = this.rows[i];
            var id = idOf(this.spec.prefix, row.key);
            var control = byId(id);
            var value = getPath(obj, row.key);
            var shown = value !== undefined && (!row.show || row.show(obj));
            byId(id + "_row").style.display = shown ? "" : "none";
            if (!shown)
                continue;
            if (row.kind === "select")
                fillSelect(row, control, obj, value, this.channelOf(this.current));
            else if (row.kind === "check")
                control.checked = Number(value) !== 0;
            else if (row.kind === "number")
                control.value = isNumber(value) ? String(value) : "";
            else
                control.textContent = row.format ? row.format(obj) : String(value);
        }
    };

    // ---- week schedules: 7 days of 48 half-hour cells per record kind ----

    function WeekForm(spec) {
        Form.call(this, spec);
        this.kind = spec.kinds[0];
    }
    WeekForm.prototype = Object.create(Form.prototype);

    var kKindTexts = { Normal: "IDS_RECKIND_Normal", Motion: "IDS_RECKIND_Motion", Alarm: "IDS_RECKIND_Alarm",
        Pir: "IDS_RECKIND_Pir", Intelligent: "IDS_RECKIND_Intelligent", Smart: "IDS_RECKIND_Smart" };

    var kDayTexts = ["IDS_WEEK_SUN", "IDS_WEEK_MON", "IDS_WEEK_TUE", "IDS_WEEK_WED", "IDS_WEEK_THU",
        "IDS_WEEK_FRI", "IDS_WEEK_SAT"];

    WeekForm.prototype.build = function () {
        var self = this;
        var p = this.spec.prefix;
        var body = this.frame({ channels: true, kinds: this.spec.kinds.length > 1, save: true });
        var grid = make("table", { id: p + "_grid", "class": "cfg_grid" });
        body.appendChild(grid);
        body.appendChild(labelled("div", { "class": "cfg_note" }, "IDS_REC_PLAN_HINT"));
        var kind = this.el("kind");
        if (kind) {
            for (var k = 0; k < this.spec.kinds.length; ++k)
                kind.appendChild(labelled("option", { value: this.spec.kinds[k] }, kKindTexts[this.spec.kinds[k]]));
            kind.onchange = function () {
                self.kind = kind.value;
                self.render();
            };
        }
        var head = make("tr");
        head.appendChild(make("th"));
        for (var h = 0; h < 24; ++h)
            head.appendChild(make("th", { colspan: "2", "class": "cfg_hour" }, String(h)));
        grid.appendChild(head);
        for (var d = 0; d < kDays; ++d) {
            var tr = make("tr");
            var day = labelled("th", { id: p + "_day_" + d, "class": "cfg_day" }, kDayTexts[d]);
            day.onclick = this.dayToggler(d);
            tr.appendChild(day);
            for (var s = 0; s < kSlots; ++s) {
                var cell = make("td", { id: p + "_cell_" + d + "_" + s, "class": "cfg_slot" });
                cell.onclick = this.cellToggler(d, s);
                tr.appendChild(cell);
            }
            grid.appendChild(tr);
        }
    };

    // The day's entry of the kind: {<kind>Lo, <kind>Hi}, made when the object lacks it.
    WeekForm.prototype.day = function (obj, d) {
        var days = obj[this.kind];
        if (!Array.isArray(days)) {
            days = [];
            obj[this.kind] = days;
        }
        if (!days[d] || typeof days[d] !== "object") {
            days[d] = {};
            days[d][this.kind + "Lo"] = 0;
            days[d][this.kind + "Hi"] = 0;
        }
        return days[d];
    };

    function slotKey(kind, s) {
        return kind + (s < 32 ? "Lo" : "Hi");
    }

    WeekForm.prototype.slotOn = function (obj, d, s) {
        var days = obj[this.kind];
        var entry = Array.isArray(days) ? days[d] : null;
        var mask = entry ? Number(entry[slotKey(this.kind, s)]) : 0;
        return !isNaN(mask) && ((mask >>> (s % 32)) & 1) === 1;
    };

    WeekForm.prototype.setSlot = function (obj, d, s, on) {
        var entry = this.day(obj, d);
        var key = slotKey(this.kind, s);
        var mask = Number(entry[key]) >>> 0;
        var bit = (1 << (s % 32)) >>> 0;
        entry[key] = (on ? (mask | bit) : (mask & ~bit)) >>> 0;
    };

    WeekForm.prototype.cellToggler = function (d, s) {
        var self = this;
        return function () {
            var obj = self.object();
            if (!obj)
                return;
            self.setSlot(obj, d, s, !self.slotOn(obj, d, s));
            self.render();
        };
    };

    // A day click fills the day, or clears it when it is full already.
    WeekForm.prototype.dayToggler = function (d) {
        var self = this;
        return function () {
            var obj = self.object();
            if (!obj)
                return;
            var full = true;
            for (var s = 0; s < kSlots && full; ++s)
                full = self.slotOn(obj, d, s);
            for (var t = 0; t < kSlots; ++t)
                self.setSlot(obj, d, t, !full);
            self.render();
        };
    };

    WeekForm.prototype.render = function () {
        var obj = this.object();
        if (!obj || !this.alive())
            return;
        var kind = this.el("kind");
        if (kind) {
            for (var k = 0; k < kind.options.length; ++k)
                kind.options[k].disabled = !Array.isArray(obj[kind.options[k].value]);
            kind.value = this.kind;
        }
        for (var d = 0; d < kDays; ++d) {
            for (var s = 0; s < kSlots; ++s) {
                var cell = byId(this.spec.prefix + "_cell_" + d + "_" + s);
                cell.className = this.slotOn(obj, d, s) ? "cfg_slot cfg_slot_on" : "cfg_slot";
            }
        }
    };

    // ---- read-only status tables: one row per channel ----

    function StatusForm(spec) {
        Form.call(this, spec);
    }
    StatusForm.prototype = Object.create(Form.prototype);

    StatusForm.prototype.build = function () {
        var table = make("table", { id: this.spec.prefix + "_table", "class": "cfg_list" });
        this.frame({ channels: false, save: false }).appendChild(table);
        var head = make("tr");
        head.appendChild(labelled("th", {}, "IDS_CHANNEL"));
        for (var i = 0; i < this.spec.columns.length; ++i)
            head.appendChild(labelled("th", {}, this.spec.columns[i].label));
        table.appendChild(head);
    };

    StatusForm.prototype.render = function () {
        if (!this.alive() || !this.data)
            return;
        var table = this.el("table");
        while (table.rows.length > 1)
            table.deleteRow(1);
        var list = this.channels();
        var p = this.spec.prefix;
        for (var r = 0; r < list.length; ++r) {
            var obj = this.data[list[r].index];
            var ch = list[r].ch;
            var tr = make("tr", { id: p + "_row_" + ch });
            tr.appendChild(make("td", { id: p + "_ch_" + ch }, String(ch + 1)));
            for (var i = 0; i < this.spec.columns.length; ++i) {
                var col = this.spec.columns[i];
                var v = obj[col.key];
                var shown = col.names && col.names[v] ? text(col.names[v]) : String(v);
                tr.appendChild(make("td", { id: p + "_" + col.key + "_" + ch }, shown));
            }
            table.appendChild(tr);
        }
        this.el("none").style.display = list.length === 0 ? "" : "none";
        this.el("body").style.display = "";
    };

    // ---- the stream encoding rows the three encoding forms share ----

    var kCodecTexts = { 0: "IDS_ENC_H264", 1: "IDS_ENC_H265", 2: "IDS_ENC_MJPEG", 3: "IDS_ENC_H264P", 4: "IDS_ENC_H265P" };
    var kH265Ability = 18;

    // H.264 always; H.265 when the channel reports the ability; MJPEG when the answer offers it.
    function codecs(obj, ch) {
        var state = gDevice.devState[ch];
        var out = [{ value: 0, label: text(kCodecTexts[0]) }];
        if (state && ((Number(state.Abilities) >>> kH265Ability) & 1) === 1)
            out.push({ value: 1, label: text(kCodecTexts[1]) });
        if (Number(obj.UseJPEG) === 1)
            out.push({ value: 2, label: text(kCodecTexts[2]) });
        return out;
    }

    function keepStreamInRange(obj) {
        clampTo("Fps", frameRates)(obj);
        clampTo("Bitrate", bitratePresets)(obj);
    }

    // Rows whose key the answer lacks stay hidden, so one list serves the main, sub and mobile streams and
    // the area form of the mobile stream.
    var kStreamRows = [
        { key: "VideoSwitch", label: "IDS_ENC_STREAM_ON", kind: "check" },
        { key: "areaSwitch", label: "IDS_ENC_AREA_ON", kind: "check" },
        { key: "res_w", label: "IDS_ENC_AREA_SPACE", kind: "text",
          format: function (obj) { return obj.res_w + " x " + obj.res_h; } },
        { key: "rect.x", label: "IDS_ENC_AREA_X", kind: "number", min: 0, max: 32767 },
        { key: "rect.y", label: "IDS_ENC_AREA_Y", kind: "number", min: 0, max: 32767 },
        { key: "rect.w", label: "IDS_ENC_AREA_W", kind: "number", min: 0, max: 32767 },
        { key: "rect.h", label: "IDS_ENC_AREA_H", kind: "number", min: 0, max: 32767 },
        { key: "ResolutionsetIndex", label: "IDS_ENC_RESOLUTION", kind: "select", choices: resolutions,
          then: keepStreamInRange },
        { key: "Fps", label: "IDS_ENC_FPS", kind: "select", choices: frameRates },
        { key: "VideoEncType", label: "IDS_ENC_CODEC", kind: "select", choices: codecs, names: kCodecTexts,
          show: function (obj) { return Number(obj.HideEncType) !== 1; } },
        { key: "BitrateType", label: "IDS_ENC_BITRATE_TYPE", kind: "select",
          choices: fixed([[0, "IDS_ENC_CBR"], [1, "IDS_ENC_VBR"]]) },
        { key: "VideoQuality", label: "IDS_ENC_QUALITY", kind: "select",
          choices: fixed([[0, "IDS_ENC_QUALITY_0"], [1, "IDS_ENC_QUALITY_1"], [2, "IDS_ENC_QUALITY_2"],
                          [3, "IDS_ENC_QUALITY_3"], [4, "IDS_ENC_QUALITY_4"], [5, "IDS_ENC_QUALITY_5"]]),
          show: function (obj) { return Number(obj.BitrateType) === 1; } },
        { key: "BitRateMode", label: "IDS_ENC_BITRATE_MODE", kind: "select",
          choices: fixed([[0, "IDS_ENC_PRESET_MODE"], [1, "IDS_ENC_CUSTOM_MODE"]]) },
        { key: "Bitrate", label: "IDS_ENC_BITRATE", kind: "select", choices: bitratePresets,
          show: function (obj) { return Number(obj.BitRateMode) === 0; } },
        { key: "CustomBitrate", label: "IDS_ENC_BITRATE", kind: "number", min: 1, max: 65535, unit: "IDS_KBPS",
          show: function (obj) { return Number(obj.BitRateMode) !== 0; } },
        { key: "IFrameInterval", label: "IDS_ENC_IFRAME", kind: "number", min: 1, max: 255 },
        { key: "AudioSwitch", label: "IDS_ENC_AUDIO", kind: "check",
          show: function (obj) { return Number(obj.HaveAudio) !== 0; } }
    ];

    function open(FormType, spec) {
        var form = new FormType(spec);
        if (!form.alive())
            return null;
        form.build();
        form.start();
        return form;
    }

    return {
        fields: function (spec) {
            return open(FieldForm, spec);
        },
        week: function (spec) {
            return open(WeekForm, spec);
        },
        status: function (spec) {
            return open(StatusForm, spec);
        },
        streamRows: kStreamRows,
        resolutions: resolutions,
        fixed: fixed
    };
}());
