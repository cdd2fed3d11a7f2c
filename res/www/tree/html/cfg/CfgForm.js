// The engine of the channel forms: a form names its parameter page and its fields once, and this reads the
// page, shows the selected channel's object, writes the operator's edits into that object and sends the
// whole answer back. Only what the operator edits changes: values the form cannot show (codes outside its
// lists, keys it has no field for) go back as the device gave them.
var CfgForm = (function () {
    "use strict";

    var kReadAll = 1000;
    var kSaveAll = 2000;
    var kJsonQuery = 900;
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

    // A 32-bit channel mask shown as one box per channel the device has (at most 32) under boxKey: unfold
    // before a render, fold after a box changes. Bits of channels without a box keep what the device gave.
    function maskBoxes(maskKey, boxKey) {
        var kMaskChannels = 32;
        return {
            unfold: function (obj) {
                var mask = Number(obj[maskKey]) >>> 0;
                obj[boxKey] = [];
                for (var ch = 0; ch < Math.min(channelCount(), kMaskChannels); ++ch)
                    obj[boxKey].push((mask >>> ch) & 1);
            },
            // A box edited after a save (which sends no boxes) arrives alone: only boxes present count.
            fold: function (obj) {
                var mask = Number(obj[maskKey]) >>> 0;
                var boxes = obj[boxKey] || {};
                for (var ch = 0; ch < kMaskChannels; ++ch) {
                    if (boxes[ch] !== undefined)
                        mask = Number(boxes[ch]) ? (mask | (1 << ch)) >>> 0 : (mask & ~(1 << ch)) >>> 0;
                }
                obj[maskKey] = mask;
            }
        };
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

    // A page read with a request of its own (spec.query) goes as a JSON query; the others read everything.
    function readPage(form) {
        var spec = form.spec;
        RfParamCall(function (answer) {
            form.loaded(answer);
        }, text(spec.title), spec.page, spec.query ? kJsonQuery : kReadAll, "Get", spec.query);
    }

    // Only the keys a page takes back when it names them; otherwise the whole answer as edited. A page that
    // saves one channel sends the shown channel's object alone, so the others go back untouched whatever
    // this form read of them.
    function savePage(form, data) {
        if (form.spec.saveOne) {
            var obj = form.object();
            if (obj)
                RfParamCall(function () {
                }, text(form.spec.title), form.spec.page, form.channelOf(form.current), "Set", obj);
            return;
        }
        var keys = form.spec.saveKeys;
        var out = data;
        if (keys) {
            out = {};
            for (var i = 0; i < keys.length; ++i) {
                if (data[keys[i]] !== undefined)
                    out[keys[i]] = data[keys[i]];
            }
        }
        RfParamCall(function () {
        }, text(form.spec.title), form.spec.page, kSaveAll, "Set", out);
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

    // A row of a form's table: the text labelling the control, then the control.
    function fieldRow(textId, control) {
        var tr = make("tr");
        var label = make("td", { "class": "cfg_label" });
        label.appendChild(labelled("label", { "for": control.id }, textId));
        var cell = make("td", { "class": "cfg_value" });
        cell.appendChild(control);
        tr.appendChild(label);
        tr.appendChild(cell);
        return tr;
    }

    function selectRow(id, textId) {
        return fieldRow(textId, make("select", { id: id }));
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
            table.appendChild(selectRow(p + "_channel", this.spec.entryLabel || "IDS_CHANNEL"));
            if (options.kinds)
                table.appendChild(selectRow(p + "_kind", this.spec.kindLabel || "IDS_REC_KIND"));
            root.appendChild(table);
        }
        var none = labelled("div", { id: p + "_none", "class": "cfg_note" }, "IDS_NO_CHANNEL");
        none.style.display = "none";
        root.appendChild(none);
        // Nothing to edit shows before the device has answered.
        var body = make("div", { id: p + "_body" });
        body.style.display = "none";
        root.appendChild(body);
        if (this.spec.live) {
            // The picture beside the fields: the view puts the picture on the video area and the drawing
            // overlay over it, both inside this box.
            var live = make("div", { "class": "cfg_live" });
            live.appendChild(make("div", { id: p + "_video", "class": "video_position cfg_video" }));
            body.appendChild(live);
            if (typeof setupVideoArea === "function")
                setupVideoArea(root);
            // Named, so the picture can be found like the form's other parts.
            var picture = live.querySelector("img");
            if (picture && !picture.id)
                picture.id = p + "_picture";
        }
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
            // A list of the device's own entries (protocols, say) rather than of channels: every entry.
            if (this.spec.entryLabel)
                out.push({ index: i, ch: ch });
            else if (ch < count && (!this.spec.present || this.spec.present(obj)) &&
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
            var names = this.spec.entryNames;
            var name = names && names[list[i].ch] ? text(names[list[i].ch]) : String(list[i].ch + 1);
            select.appendChild(make("option", { value: String(list[i].index) }, name));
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
        if (!this.alive())
            return;
        if (this.spec.single) {
            // One object for the whole device: no channel to choose.
            if (!answer || typeof answer !== "object" || Array.isArray(answer))
                return;
            this.data = answer;
            this.current = 0;
            this.el("body").style.display = "";
            this.render();
            this.next();
            return;
        }
        // A page that answers its channel list beside other data: the list under its key, the rest for the
        // form's own use (its save sends the list alone).
        if (this.spec.listKey) {
            if (!answer || typeof answer !== "object")
                return;
            if (this.spec.answered)
                this.spec.answered(answer);
            answer = answer[this.spec.listKey];
        }
        if (!Array.isArray(answer))
            return;
        this.data = answer;
        if (this.el("channel"))
            this.fillChannels();
        this.render();
        this.next();
    };

    // A second form of the same page opens once the first has its answer: the page has one answer
    // handler, so its requests go one at a time.
    Form.prototype.next = function () {
        if (this.spec.afterLoad && !this.afterLoadDone) {
            this.afterLoadDone = true;
            this.spec.afterLoad(this);
        }
    };

    // The live picture of the channel shown and the overlay's drawing of its object, when the page has them.
    Form.prototype.showLive = function () {
        var obj = this.object();
        if (!obj || !this.spec.live)
            return;
        var ch = this.spec.single ? 0 : this.channelOf(this.current);
        if (ch !== this.liveChannel && typeof ParamvideoStart === "function") {
            this.liveChannel = ch;
            ParamvideoStart(ch, 0);
        }
        var overlay = this.spec.overlay;
        var self = this;
        if (overlay && typeof DrawOverlay !== "undefined") {
            // Only a finished drag goes into the object: the overlay keeps what it draws inside the picture,
            // and values the operator did not move go back as the device gave them.
            DrawOverlay.show(overlay.type, overlay.toOverlay(this.target(), this), function (data) {
                var target = self.target();
                if (!self.alive() || !target || !data || typeof data !== "object")
                    return;
                overlay.fromOverlay(target, data, self);
                self.render();
            });
        }
    };

    // The object the rows' keys name: the selected channel's, or a part of it the page chooses (a stream's
    // region, say).
    Form.prototype.target = function () {
        var obj = this.object();
        return obj && this.spec.scope ? this.spec.scope(obj, this) : obj;
    };

    Form.prototype.channelOf = function (index) {
        var obj = this.data[index];
        return obj && isNumber(obj.ch) ? obj.ch : index;
    };

    Form.prototype.object = function () {
        if (this.spec.single)
            return this.data;
        return this.data && this.current >= 0 ? this.data[this.current] : null;
    };

    // ---- field forms: one row per key ----

    function FieldForm(spec) {
        Form.call(this, spec);
        this.rows = spec.fields;
    }
    FieldForm.prototype = Object.create(Form.prototype);

    function control(row, id) {
        if (row.kind === "select")
            return make("select", { id: id, "class": row.short ? "cfg_short" : "" });
        if (row.kind === "check")
            return make("input", { id: id, type: "checkbox" });
        if (row.kind === "number")
            return make("input", { id: id, type: "number", min: String(row.min), max: String(row.max),
                                   "class": row.narrow ? "cfg_narrow" : "" });
        // A device value of single precision: the page answers it to 4 decimals.
        if (row.kind === "real")
            return make("input", { id: id, type: "number", min: String(row.min), max: String(row.max),
                                   step: "0.0001" });
        if (row.kind === "input")
            return make("input", { id: id, type: "text", "class": "cfg_input" });
        // The device answers a stored secret as a mask; sent back untouched, the mask keeps the secret.
        if (row.kind === "password")
            return make("input", { id: id, type: "password", "class": "cfg_input", autocomplete: "new-password" });
        if (row.kind === "pem")
            return make("textarea", { id: id, rows: "6", "class": "cfg_pem", spellcheck: "false" });
        if (row.kind === "range")
            return make("input", { id: id, type: "range", min: String(row.min), max: String(row.max), step: "1",
                                   "class": "cfg_range" });
        return make("span", { id: id, "class": "cfg_text" });
    }

    // A row's controls: its own, or those of its parts side by side (a date, a time).
    function rowParts(row) {
        return row.parts || [row];
    }

    FieldForm.prototype.build = function () {
        var table = make("table", { id: this.spec.prefix + "_fields", "class": "cfg_table" });
        this.frame({ channels: !this.spec.single, save: true }).appendChild(table);
        for (var i = 0; i < this.rows.length; ++i) {
            var row = this.rows[i];
            var parts = rowParts(row);
            var id = idOf(this.spec.prefix, row.key);
            var tr = make("tr", { id: id + "_row" });
            var label = make("td", { "class": "cfg_label" });
            label.appendChild(labelled("label", { "for": idOf(this.spec.prefix, parts[0].key) }, row.label));
            if (row.suffix)
                label.appendChild(make("span", { "class": "cfg_suffix" }, " " + row.suffix));
            var cell = make("td", { "class": "cfg_value" });
            for (var p = 0; p < parts.length; ++p) {
                var el = control(parts[p], idOf(this.spec.prefix, parts[p].key));
                if (p > 0 && row.separators)
                    cell.appendChild(make("span", { "class": "cfg_sep" }, row.separators[p - 1]));
                cell.appendChild(el);
                if (parts[p].kind !== "text")
                    el.onchange = this.editor(parts[p], el, row);
            }
            if (row.kind === "range")
                cell.appendChild(make("span", { id: id + "_value", "class": "cfg_unit" }));
            if (row.unit)
                cell.appendChild(labelled("span", { "class": "cfg_unit" }, row.unit));
            tr.appendChild(label);
            tr.appendChild(cell);
            table.appendChild(tr);
        }
    };

    // The bytes of a text as the device stores it (UTF-8).
    function utf8Length(s) {
        return unescape(encodeURIComponent(s)).length;
    }

    // Kinds edited as text: a password or a stored key shows the device's mask until the operator replaces
    // it, and the mask sent back keeps what the device holds.
    function textKind(kind) {
        return kind === "input" || kind === "password" || kind === "pem";
    }

    // The value a control holds, or null when it holds none the device could take.
    function controlValue(row, control) {
        if (row.kind === "check")
            return control.checked ? 1 : 0;
        if (textKind(row.kind))
            return utf8Length(control.value) <= row.maxBytes ? control.value : null;
        var v = Number(control.value);
        if (control.value === "" || !isFinite(v) || (row.kind !== "real" && Math.floor(v) !== v))
            return null;
        if ((row.kind === "number" || row.kind === "range" || row.kind === "real") && (v < row.min || v > row.max))
            return null;
        return v;
    }

    FieldForm.prototype.editor = function (row, control, whole) {
        var self = this;
        return function () {
            var obj = self.target();
            if (!obj)
                return;
            var v = controlValue(row, control);
            if (v === null) {
                // What the device could not take is not kept: the control shows the value again.
                if (row.tooLong) {
                    gVar.paopIcon = "pic_failed";
                    ShowPaop(text(self.spec.title), text(row.tooLong));
                }
                self.render();
                return;
            }
            var targets = self.spec.deviceWide && self.spec.deviceWide.indexOf(row.key) >= 0 ? self.data : [obj];
            for (var i = 0; i < targets.length; ++i) {
                if (targets[i] && typeof targets[i] === "object")
                    setPath(targets[i], row.key, v);
            }
            if (whole.then)
                whole.then(obj);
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
        var obj = this.target();
        if (!obj || !this.alive())
            return;
        if (this.spec.beforeRender)
            this.spec.beforeRender(obj, this);
        for (var i = 0; i < this.rows.length; ++i) {
            var whole = this.rows[i];
            var parts = rowParts(whole);
            var shown = getPath(obj, parts[0].key) !== undefined && (!whole.show || whole.show(obj));
            byId(idOf(this.spec.prefix, whole.key) + "_row").style.display = shown ? "" : "none";
            if (!shown)
                continue;
            for (var p = 0; p < parts.length; ++p)
                this.renderControl(parts[p], obj);
        }
        this.showLive();
    };

    FieldForm.prototype.renderControl = function (row, obj) {
        var control = byId(idOf(this.spec.prefix, row.key));
        var value = getPath(obj, row.key);
        if (row.kind === "select")
            fillSelect(row, control, obj, value, this.channelOf(this.current));
        else if (row.kind === "check")
            control.checked = Number(value) !== 0;
        else if (row.kind === "number" || row.kind === "real")
            control.value = isNumber(value) ? String(value) : "";
        else if (row.kind === "range") {
            control.value = isNumber(value) ? String(value) : "";
            byId(control.id + "_value").textContent = isNumber(value) ? String(value) : "";
        }
        else if (textKind(row.kind))
            control.value = value === undefined || value === null ? "" : String(value);
        else
            control.textContent = row.format ? row.format(obj) : (value === undefined ? "" : String(value));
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
                kind.appendChild(labelled("option", { value: this.spec.kinds[k] },
                                          (this.spec.kindTexts || kKindTexts)[this.spec.kinds[k]]));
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

    // The name of a kind's day masks: the kind's own unless the page names them otherwise (several kinds
    // may share one pair, told apart by the array that holds them).
    WeekForm.prototype.maskName = function () {
        var names = this.spec.maskNames;
        return names && names[this.kind] ? names[this.kind] : this.kind;
    };

    // The day's entry of the kind: {<mask>Lo, <mask>Hi}, made when the object lacks it.
    WeekForm.prototype.day = function (obj, d) {
        var days = obj[this.kind];
        if (!Array.isArray(days)) {
            days = [];
            obj[this.kind] = days;
        }
        if (!days[d] || typeof days[d] !== "object") {
            days[d] = {};
            days[d][this.slotKey(0)] = 0;
            days[d][this.slotKey(kSlots - 1)] = 0;
        }
        return days[d];
    };

    // The day key holding slot s: the kind's mask name and "Lo" (or the page's spec.lowSuffix) or "Hi",
    // unless the page names one pair for all its kinds (spec.dayKeys).
    WeekForm.prototype.slotKey = function (s) {
        var keys = this.spec.dayKeys;
        if (keys)
            return s < 32 ? keys.lo : keys.hi;
        return this.maskName() + (s < 32 ? this.spec.lowSuffix || "Lo" : "Hi");
    };

    WeekForm.prototype.slotOn = function (obj, d, s) {
        var days = obj[this.kind];
        var entry = Array.isArray(days) ? days[d] : null;
        var mask = entry ? Number(entry[this.slotKey(s)]) : 0;
        return !isNaN(mask) && ((mask >>> (s % 32)) & 1) === 1;
    };

    // A kind the device keeps once for all channels is edited in every channel's object alike.
    WeekForm.prototype.setSlot = function (obj, d, s, on) {
        var wide = this.spec.deviceWide && this.spec.deviceWide.indexOf(this.kind) >= 0;
        var targets = wide ? this.data : [obj];
        var key = this.slotKey(s);
        var bit = (1 << (s % 32)) >>> 0;
        for (var i = 0; i < targets.length; ++i) {
            if (!targets[i] || typeof targets[i] !== "object")
                continue;
            var entry = this.day(targets[i], d);
            var mask = Number(entry[key]) >>> 0;
            entry[key] = (on ? (mask | bit) : (mask & ~bit)) >>> 0;
        }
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
        // Each form's hook is given what it showed, then the form.
        if (this.spec.afterRender)
            this.spec.afterRender(obj, this);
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
                var shown = col.format ? col.format(obj) :
                    (col.names && col.names[v] ? text(col.names[v]) : String(v));
                tr.appendChild(make("td", { id: p + "_" + col.key + "_" + ch }, shown));
            }
            table.appendChild(tr);
        }
        this.el("none").style.display = list.length === 0 ? "" : "none";
        this.el("body").style.display = "";
        if (this.spec.afterRender)
            this.spec.afterRender(list, this);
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

    // ---- tool pages: work the client does itself (file picks, upgrades, exports) ----

    // The parts of a tool page: a title, rows of labelled controls, buttons, an in-page confirmation and the
    // answers of the client by main type. Paths are shown, never typed: the client keeps what was picked.
    function Tool(prefix, title) {
        this.prefix = prefix;
        this.title = title;
        this.root = byId(prefix + "_form");
        if (this.root)
            this.root.appendChild(labelled("div", { "class": "cfg_title" }, title));
    }

    Tool.prototype.alive = function () {
        return !!byId(this.prefix + "_form") && byId(this.prefix + "_form") === this.root;
    };

    Tool.prototype.id = function (suffix) {
        return this.prefix + "_" + suffix;
    };

    Tool.prototype.el = function (suffix) {
        return byId(this.id(suffix));
    };

    Tool.prototype.table = function (parent) {
        var table = make("table", { "class": "cfg_table" });
        (parent || this.root).appendChild(table);
        return table;
    };

    // A row of the table: the label and the given controls.
    Tool.prototype.row = function (table, textId, controls, rowSuffix) {
        var tr = make("tr", rowSuffix ? { id: this.id(rowSuffix) } : {});
        var label = make("td", { "class": "cfg_label" });
        label.appendChild(labelled("label", controls[0].id ? { "for": controls[0].id } : {}, textId));
        var cell = make("td", { "class": "cfg_value" });
        for (var i = 0; i < controls.length; ++i)
            cell.appendChild(controls[i]);
        tr.appendChild(label);
        tr.appendChild(cell);
        table.appendChild(tr);
        return tr;
    };

    // A read-only path field and its browse button.
    Tool.prototype.pathRow = function (table, suffix, textId) {
        var field = make("input", { id: this.id(suffix), type: "text", "class": "cfg_path", readonly: "readonly" });
        var browse = this.button(suffix + "_browse", "IDS_BROWSE", "cfg_browse");
        this.row(table, textId, [field, browse]);
        return browse;
    };

    // The export folder and the import file fields of the page (either may be absent): their browse buttons
    // ask the client, whose answer the field then shows.
    var kPick = 54, kPickFolder = 55, kPickFile = 56;
    Tool.prototype.pickers = function (folderSuffix, fileSuffix) {
        var self = this;
        var fields = {};
        if (folderSuffix)
            fields[kPickFolder] = folderSuffix;
        if (fileSuffix)
            fields[kPickFile] = fileSuffix;
        this.onAnswer(kPick, function (subType, data) {
            if (fields[subType] && data && Number(data.Code) === 0 && typeof data.Path === "string")
                self.el(fields[subType]).value = data.Path;
        });
        for (var sub in fields) {
            if (fields.hasOwnProperty(sub))
                this.el(fields[sub] + "_browse").onclick = this.picker(Number(sub));
        }
    };

    // An export folder with its button, then an import file with its own: ids <prefix>_exportPath,
    // <prefix>_export, <prefix>_importPath, <prefix>_import.
    Tool.prototype.exportImport = function () {
        this.pathRow(this.table(), "exportPath", "IDS_BACKUP_EXPORT_FOLDER");
        var exportButton = this.button("export", "IDS_EXPORT");
        this.buttons([exportButton]);
        this.pathRow(this.table(), "importPath", "IDS_BACKUP_IMPORT_FILE");
        var importButton = this.button("import", "IDS_IMPORT");
        this.buttons([importButton]);
        this.pickers("exportPath", "importPath");
        return { exportButton: exportButton, importButton: importButton };
    };

    Tool.prototype.picker = function (subType) {
        var self = this;
        return function () {
            self.request(kPick, subType, {});
        };
    };

    Tool.prototype.button = function (suffix, textId, cls) {
        var el = button(this.id(suffix), cls || "cfg_action", textId);
        return el;
    };

    Tool.prototype.buttons = function (list) {
        var box = make("div", { "class": "cfg_buttons" });
        for (var i = 0; i < list.length; ++i)
            box.appendChild(list[i]);
        this.root.appendChild(box);
        return box;
    };

    Tool.prototype.note = function (suffix, textId) {
        var el = textId ? labelled("div", { id: this.id(suffix), "class": "cfg_note" }, textId)
                        : make("div", { id: this.id(suffix), "class": "cfg_note" });
        this.root.appendChild(el);
        return el;
    };

    Tool.prototype.popup = function (textOrId, good, title) {
        gVar.paopIcon = good ? "pic_success" : "pic_failed";
        ShowPaop(text(title || this.title), textOrId.indexOf("IDS_") === 0 ? text(textOrId) : textOrId);
    };

    // Answers of the client under mainType go to handler(subType, data) while this page is shown.
    Tool.prototype.onAnswer = function (mainType, handler) {
        var self = this;
        gToolAnswers[mainType] = function (subType, data) {
            if (self.alive())
                handler(subType, data);
        };
    };

    Tool.prototype.request = function (mainType, subType, data) {
        plugin.request(mainType, subType, data);
    };

    // Asks in the page itself (a modal box of the script engine would stop the view): yes runs onYes.
    Tool.prototype.confirm = function (textId, onYes) {
        var self = this;
        var old = this.el("confirm");
        if (old)
            old.parentNode.removeChild(old);
        var box = make("div", { id: this.id("confirm"), "class": "cfg_confirm" });
        var panel = make("div", { "class": "cfg_confirm_panel" });
        panel.appendChild(labelled("div", { id: this.id("confirm_text"), "class": "cfg_confirm_text" }, textId));
        var buttons = make("div", { "class": "cfg_buttons" });
        var yes = button(this.id("confirm_ok"), "cfg_confirm_ok", "IDS_OK");
        var no = button(this.id("confirm_cancel"), "cfg_confirm_cancel", "IDS_CANCEL");
        buttons.appendChild(yes);
        buttons.appendChild(no);
        panel.appendChild(buttons);
        box.appendChild(panel);
        this.root.appendChild(box);
        var close = function () {
            if (box.parentNode)
                box.parentNode.removeChild(box);
        };
        yes.onclick = function () {
            close();
            if (self.alive())
                onYes();
        };
        no.onclick = close;
    };

    // The channel check boxes of a device (with one that ticks them all): their ids <prefix>_ch_<n>.
    Tool.prototype.channelBoxes = function (parent) {
        var self = this;
        var box = make("div", { id: this.id("channels"), "class": "cfg_channels" });
        var all = make("input", { id: this.id("ch_all"), type: "checkbox" });
        var allLabel = make("label", { "class": "cfg_channel" });
        allLabel.appendChild(all);
        allLabel.appendChild(labelled("span", {}, "IDS_ALL"));
        box.appendChild(allLabel);
        for (var ch = 0; ch < channelCount(); ++ch) {
            var label = make("label", { "class": "cfg_channel" });
            label.appendChild(make("input", { id: this.id("ch_" + ch), type: "checkbox", value: String(ch) }));
            label.appendChild(make("span", {}, String(ch + 1)));
            box.appendChild(label);
        }
        all.onchange = function () {
            for (var c = 0; c < channelCount(); ++c)
                self.el("ch_" + c).checked = all.checked;
        };
        (parent || this.root).appendChild(box);
        return box;
    };

    Tool.prototype.checkedChannels = function () {
        var out = [];
        for (var ch = 0; ch < channelCount(); ++ch) {
            var el = this.el("ch_" + ch);
            if (el && el.checked)
                out.push(ch);
        }
        return out;
    };

    function channelName(ch) {
        return text("IDS_CHANNEL") + " " + (Number(ch) + 1);
    }

    // The file name part of a path of either kind of separator.
    function baseName(path) {
        var parts = String(path).split(/[\/\\]/);
        return parts[parts.length - 1];
    }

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
        // One object for the whole device, edited field by field.
        single: function (spec) {
            spec.single = true;
            return open(FieldForm, spec);
        },
        // A tool page reads nothing when it opens: the mask of the page load goes at once.
        tool: function (prefix, title) {
            var tool = new Tool(prefix, title);
            MasklayerHide();
            return tool.root ? tool : null;
        },
        // Bits set in a capability mask as choices: bit n offers code n.
        bits: function (maskOf, labelOf) {
            return function (obj) {
                var mask = Number(maskOf(obj)) >>> 0;
                var out = [];
                for (var n = 0; n < 32; ++n) {
                    if (((mask >>> n) & 1) === 1)
                        out.push({ value: n, label: labelOf ? labelOf(n) : String(n) });
                }
                return out;
            };
        },
        getPath: getPath,
        make: make,
        labelled: labelled,
        fieldRow: fieldRow,
        text: text,
        channelName: channelName,
        baseName: baseName,
        utf8Length: utf8Length,
        streamRows: kStreamRows,
        resolutions: resolutions,
        fixed: fixed,
        maskBoxes: maskBoxes
    };
}());
